#include "entry/knobs.h"

#include "syntax/item.h"
#include "syntax/path.h"
#include "tokens/move.h"
#include "tokens/quote.h"

namespace morvel::entry {

using tokens::Delimiter;
using tokens::Quote;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// One option call of the builder chain: `.name(value)`, where the `.`, the
// name and the parentheses carry `span` and the value keeps its own.
void option_call(Quote& q, tokens::Str name, TokenStream value, Span span) {
  q.punct('.', span).ident(name, span).group(Delimiter::Parenthesis, tokens::move(value), span);
}

TokenStream one(TokenTree tree) {
  TokenStream s;
  s.push(tokens::move(tree));
  return s;
}

// Whether a binding's type may name the output type `type`: not when it is
// `!`, which is stable in return types only, nor with `impl` anywhere in it
// (its groups are looked into without recursion).
bool nameable_in_binding(const TokenStream& type) {
  const TokenStream* outer = &type;
  while (outer->size() == 1 && (*outer)[0].is_group(Delimiter::None)) outer = &(*outer)[0].stream();
  if (outer->size() == 1 && (*outer)[0].is_punct('!')) return false;
  tokens::Vec<const TokenStream*> pending{&type};
  while (!pending.empty()) {
    const TokenStream& s = *pending.back();
    pending.pop_back();
    for (const TokenTree& t : s) {
      if (t.is_ident("impl")) return false;
      if (t.is_group()) pending.push_back(&t.stream());
    }
  }
  return true;
}

// The async block's contents when its output can be named: first a `return`
// of the declared output that never runs, then the user's block. An async
// block's output is inferred from its body in order, so the user's `return`s
// and last expression are then checked against the declared output where
// they are written, as in an `async fn`, instead of giving the block a type
// of their own that mismatches later, in our code. A body that is one
// expression is spliced in, not nested: `{ if false { .. } { 1 } }` would
// have `unused_braces` blame the user's braces. Any other body stays whole.
TokenStream typed_body(const ItemFn& item_fn, const TokenStream& output) {
  const Span cs = Span::call_site();
  // A value of the output's type that does not diverge, so that nothing
  // after it is unreachable; it is never computed.
  Quote never;
  never.code("return ::core::option::Option:: <", cs).append(output).code("> ::None.unwrap();", cs);

  Quote q;
  q.code("if false", cs).group(Delimiter::Brace, never.take(), cs);
  const tokens::Vec<TokenStream>& statements = item_fn.statements;
  if (statements.size() == 1 && !statements[0].back().is_punct(';')) {
    q.append(statements[0]);
  } else {
    TokenStream block;
    print(item_fn.body(), block);
    q.append(tokens::move(block));
  }
  return q.take();
}

}  // namespace

TokenStream UnhandledPanic::into_tokens(const TokenStream& crate_path) const {
  const Span cs = Span::call_site();
  Quote q;
  q.append(crate_path).code("::runtime::UnhandledPanic::", cs);
  q.ident(kind_ == Ignore ? "Ignore" : "ShutdownRuntime", cs);
  return q.take();
}

TokenStream parse_knobs(ItemFn item_fn, bool for_test, FinalConfig config) {
  const Span cs = Span::call_site();
  item_fn.signature.asyncness.reset();

  // Whatever the compiler reports about the generated runtime code is placed
  // on the user's last statement: the builder at its first tree, the call
  // that blocks on the body at its last.
  Span start = cs;
  Span end = cs;
  if (!item_fn.statements.empty()) {
    const TokenStream& last = item_fn.statements.back();
    start = last.front().span();
    end = last.back().span();
  }

  TokenStream crate_path;
  if (config.crate_name) {
    syntax::print(*config.crate_name, crate_path);
  } else {
    crate_path.push(TokenTree::ident("morvel", start));
  }

  Quote builder;
  builder.append(crate_path);
  builder.code(config.flavor == RuntimeFlavor::MultiThread
                   ? "::runtime::Builder::new_multi_thread()"
                   : "::runtime::Builder::new_current_thread()",
               start);
  if (config.worker_threads) {
    option_call(builder, "worker_threads",
                one(TokenTree::usize_literal(*config.worker_threads, cs)), start);
  }
  if (config.start_paused) {
    option_call(builder, "start_paused",
                one(TokenTree::ident(*config.start_paused ? "true" : "false", cs)), start);
  }
  if (config.unhandled_panic) {
    option_call(builder, "unhandled_panic", config.unhandled_panic->into_tokens(crate_path), start);
  }

  Quote generated_attributes;
  if (for_test) generated_attributes.code("#[::core::prelude::v1::test]", cs);

  Quote block;
  block.ident("return", end).append(builder.take());
  block.code(".enable_all().build().expect(\"Failed building the Runtime\").block_on", end);
  block.group(Delimiter::Parenthesis, one(TokenTree::ident("body", cs)), end);
  block.punct(';', end);
  // The builder's `expect` carries the location of the user's last
  // statement, so clippy's lints about panics in a function would otherwise
  // blame the user's code for it.
  Quote final_block;
  final_block.code(
      "#[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, "
      "clippy::missing_panics_doc, clippy::unwrap_in_result)]",
      end);
  final_block.group(Delimiter::Brace, block.take(), end);

  TokenStream output = syntax::output_type_tokens(item_fn.signature);
  const bool nameable = nameable_in_binding(output);
  if (output.empty()) output.push(TokenTree::group(Delimiter::Parenthesis, {}, cs));
  // `async` carries the span of the user's braces, as the block does: the
  // compiler takes a block it cannot locate in the user's code for one
  // generated from nothing, and names none of the user's variables in its
  // borrow errors ("use of moved value" instead of "use of moved value: `s`").
  Quote body_tokens;
  body_tokens.code("let body =", cs).ident("async", item_fn.brace.whole);
  if (nameable) {
    body_tokens.group(Delimiter::Brace, typed_body(item_fn, output), item_fn.brace.whole);
  } else {
    TokenStream block;
    print(item_fn.body(), block);
    body_tokens.append(tokens::move(block));
  }
  body_tokens.punct(';', cs);
  if (for_test && nameable) {
    // The body is pinned behind a trait object of the declared output, so
    // the test's future is of one type whatever its body.
    body_tokens.append(crate_path).code("::pin!(body);", cs);
    // `< &` keeps the `<` alone: the lexer joins punctuation written together.
    body_tokens.code("let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output =", cs);
    body_tokens.append(tokens::move(output));
    body_tokens.code(">> = body;", cs);
  }

  return tokens::move(item_fn).into_tokens(generated_attributes.take(), body_tokens.take(),
                                           final_block.take());
}

}  // namespace morvel::entry
