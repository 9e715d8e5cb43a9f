/*
 * Turns parsed attribute arguments into setter calls on one Configuration, or into an error placed
 * on the offending tokens. The loop in build_config chooses by the argument's form: key-value
 * pairs go through name_value, while a lone word or a list ends the run at once. Keys are
 * lowercased before they are compared, so `Flavor` and `flavor` select the same setter. The final
 * configuration is built only after the whole list has passed.
 */
#include "entry/args.h"

#include "entry/lowercase.h"
#include "tokens/text.h"

namespace morvel::entry {

using syntax::Meta;
using tokens::Error;
using tokens::Result;
using tokens::Status;

namespace {

constexpr tokens::Str expected_keys =
    "expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`";

// Leaves off the closing period because the callers differ: bare_word appends one, name_value uses
// the text as it is.
tokens::Text unknown_attribute(tokens::Str key) {
  return "Unknown attribute " + tokens::Text(key) + " is specified; " + expected_keys;
}

// A bare word is never a valid argument; the message says what to write.
Error bare_word(const Meta& item, tokens::Str macro_name) {
  const TokenStream& path = item.path.tokens;
  const tokens::TokenTree* ident = item.path.get_ident();
  if (ident == nullptr) return Error::spanning(path, "Must have specified ident");
  const tokens::Text key = to_lowercase(ident->text());
  auto set_flavor_with = [&](tokens::Str flavor) {
    return "Set the runtime flavor with #[" + tokens::Text(macro_name) + "(flavor = \"" + flavor +
           "\")].";
  };
  if (key == "threaded_scheduler" || key == "multi_thread") {
    return Error::spanning(path, set_flavor_with("multi_thread"));
  }
  // Three spellings share one answer: a bare `single_threaded` is told to write `flavor =
  // "current_thread"`.
  if (key == "basic_scheduler" || key == "current_thread" || key == "single_threaded") {
    return Error::spanning(path, set_flavor_with("current_thread"));
  }
  if (key == "flavor" || key == "worker_threads" || key == "start_paused" || key == "crate" ||
      key == "unhandled_panic") {
    return Error::spanning(path, "The `" + key + "` attribute requires an argument.");
  }
  return Error::spanning(path, unknown_attribute(key) + ".");
}

Status name_value(Configuration& config, const Meta& item) {
  const tokens::TokenTree* ident = item.path.get_ident();
  if (ident == nullptr) return Error::spanning(item.tokens(), "Must have specified ident");
  const tokens::Text key = to_lowercase(ident->text());
  // `$n:literal` and `$e:expr` from `macro_rules!` arrive in an invisible
  // group; as_lit looks through it, so they work as when written by hand.
  const syntax::Lit* lit = item.value ? item.value->as_lit() : nullptr;
  // Null covers both an absent value and one that is not a literal; without a value the error
  // falls back to the whole argument's tokens.
  if (lit == nullptr) {
    return Error::spanning(item.value ? item.value->tokens : item.tokens(), "Must be a literal");
  }
  const Span span = lit->span;
  if (key == "worker_threads") return config.set_worker_threads(*lit, span);
  if (key == "flavor") return config.set_flavor(*lit, span);
  if (key == "start_paused") return config.set_start_paused(*lit, span);
  // Reached only with a literal value: `core_threads = 4` gets the rename message, `core_threads =
  // n` has already failed above.
  if (key == "core_threads") {
    return Error::spanning(item.tokens(),
                           "Attribute `core_threads` is renamed to `worker_threads`");
  }
  if (key == "crate") return config.set_crate_name(*lit, span);
  if (key == "unhandled_panic") return config.set_unhandled_panic(*lit, span);
  return Error::spanning(item.tokens(), unknown_attribute(key));
}

}  // namespace

Result<FinalConfig> build_config(const ItemFn& item_fn, tokens::Vec<Meta> arguments, bool for_test,
                                 bool multi_thread_available) {
  // Tested before the arguments, so a function without `async` reports this error alone even when
  // its arguments are wrong too.
  if (!item_fn.signature.asyncness) {
    return Error::at(item_fn.signature.fn_token.span(),
                     "the `async` keyword is missing from the function declaration");
  }
  Configuration config(for_test, multi_thread_available);
  for (const Meta& item : arguments) {
    switch (item.kind) {
      case Meta::Kind::Path:
        return bare_word(item, config.macro_name());
      case Meta::Kind::List:
        return Error::spanning(item.tokens(), "Unknown attribute inside the macro");
      case Meta::Kind::NameValue:
        MORVEL_CHECK(name_value(config, item));
        break;
    }
  }
  // An empty argument list comes straight here, with just the two constructor flags set.
  return config.build();
}

}  // namespace morvel::entry
