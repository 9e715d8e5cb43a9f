/*
 * Expands the entry attributes into the function that replaces the annotated one. Both entry
 * points run the same steps in drive and differ only in a flag and in the check they pass: parse
 * the item, check the function, read the arguments, generate. The first failure skips the steps
 * before the output, so at most one error is added. An item that does not parse is handed back as
 * it came; after a later failure the function is still generated, with the fallback configuration.
 */
#include "entry/entry.h"

#include "entry/args.h"
#include "entry/config.h"
#include "entry/item_fn.h"
#include "entry/knobs.h"
#include "tokens/move.h"
#include "tokens/opt.h"
#include "tokens/str.h"

namespace morvel::entry {

using syntax::Attribute;
using syntax::Meta;
using tokens::Error;
using tokens::Result;
using tokens::TokenStream;

namespace {

// The configuration, or the first error of the entry's own check, of the
// argument list or of build_config.
using Outcome = Result<FinalConfig>;

Outcome configure(const ItemFn& item_fn, const TokenStream& args, bool for_test,
                  bool multi_thread_available) {
  MORVEL_TRY(tokens::Vec<Meta> list, syntax::parse_meta_list(args));
  return build_config(item_fn, tokens::move(list), for_test, multi_thread_available);
}

// Generates the function; when configuration failed, with the fallback
// configuration and the error after it, so that the function stays defined
// and the error is the only one the user sees.
TokenStream generate(ItemFn item_fn, bool for_test, Outcome outcome) {
  if (outcome) return parse_knobs(tokens::move(item_fn), for_test, tokens::move(outcome).value());
  return token_stream_with_error(parse_knobs(tokens::move(item_fn), for_test, fallback_config()),
                                 outcome.error());
}

// A parameter under `#[cfg]`, or a `#[cfg_attr]` that may expand to one, may
// be configured away after the expansion, as it is from a plain `fn main`.
bool may_be_configured_away(const syntax::FnArg& arg) {
  for (const Attribute& a : arg.attrs) {
    const tokens::TokenTree* name = a.meta.path.get_ident();
    if (!name) continue;
    if (name->is_ident("cfg")) return true;
    // Only the top level of the list is searched: `cfg_attr(a, cfg(b))` counts, `cfg_attr(a,
    // allow(cfg))` does not. A nested `cfg_attr` counts without a look at what it holds.
    if (name->is_ident("cfg_attr") && a.meta.group) {
      for (const tokens::TokenTree& t : a.meta.group->stream()) {
        if (t.is_ident("cfg") || t.is_ident("cfg_attr")) return true;
      }
    }
  }
  return false;
}

// A variadic signature counts as having inputs, and one parameter that is sure to stay is enough:
// `main(#[cfg(x)] a: u8)` passes, and adding a plain `b: u8` makes it fail. Functions of other
// names may take parameters.
tokens::Opt<Error> main_arguments_check(const ItemFn& item_fn) {
  const syntax::Signature& sig = item_fn.signature;
  bool has_inputs = sig.variadic;
  for (const syntax::FnArg& arg : sig.inputs) {
    if (!may_be_configured_away(arg)) has_inputs = true;
  }
  if (sig.ident.is_ident("main") && has_inputs) {
    return Error::at(sig.ident.span(), "the main function cannot accept arguments");
  }
  return {};
}

// The compiler removes the attribute being expanded from the item it passes, so a test attribute
// found here is an additional one.
tokens::Opt<Error> second_test_attribute_check(const ItemFn& item_fn) {
  for (const Attribute* a : item_fn.attrs()) {
    if (is_test_attribute(*a)) {
      return Error::spanning(a->tokens(),
                             "second test attribute is supplied, consider removing or changing "
                             "the order of your test attributes");
    }
  }
  return {};
}

template <class Check>
TokenStream drive(TokenStream args, TokenStream item, bool for_test, bool multi_thread_available,
                  Check check) {
  // Parsing only borrows the item, which must stay whole so that it can be returned when parsing
  // fails.
  Result<ItemFn> parsed = ItemFn::parse(item);
  if (!parsed) return token_stream_with_error(tokens::move(item), parsed.error());
  ItemFn item_fn = tokens::move(parsed).value();
  // Runs before the arguments are read, so its error wins over a mistake in them.
  if (tokens::Opt<Error> error = check(item_fn)) {
    return generate(tokens::move(item_fn), for_test, tokens::move(*error));
  }
  Outcome outcome = configure(item_fn, args, for_test, multi_thread_available);
  return generate(tokens::move(item_fn), for_test, tokens::move(outcome));
}

// `*` stands for one identifier of whatever name, such as `v1` in a prelude path; a segment with
// generic arguments never matches.
bool segment_is(const syntax::PathSegment& segment, tokens::Str word) {
  if (segment.has_arguments() || !segment.ident.is_ident()) return false;
  return word == "*" || segment.ident.is_ident(word);
}

}  // namespace

TokenStream main(TokenStream args, TokenStream item, bool multi_thread_available) {
  return drive(tokens::move(args), tokens::move(item), false, multi_thread_available,
               main_arguments_check);
}

TokenStream test(TokenStream args, TokenStream item, bool multi_thread_available) {
  return drive(tokens::move(args), tokens::move(item), true, multi_thread_available,
               second_test_attribute_check);
}

bool is_test_attribute(const Attribute& attribute) {
  if (attribute.meta.kind != Meta::Kind::Path) return false;
  const syntax::Path& path = attribute.meta.path;
  // A leading `::` rules out the one-segment form but is not looked at for the four-segment one,
  // so `core::prelude::v1::test` matches with or without it.
  if (!path.leading_colon && path.segments.size() == 1 && segment_is(path.segments[0], "test")) {
    return true;
  }
  if (path.segments.size() != 4) return false;
  constexpr tokens::Str patterns[2][4] = {
      {"core", "prelude", "*", "test"},
      {"std", "prelude", "*", "test"},
  };
  for (const auto& pattern : patterns) {
    bool matches = true;
    for (size_t i = 0; i < 4 && matches; ++i) matches = segment_is(path.segments[i], pattern[i]);
    if (matches) return true;
  }
  return false;
}

TokenStream token_stream_with_error(TokenStream tokens, const Error& error) {
  tokens.append(tokens::to_compile_error(error));
  return tokens;
}

}  // namespace morvel::entry
