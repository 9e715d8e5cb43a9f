/*
 * Reads an item's visibility and a function's signature from a cursor, and prints both back from
 * the tokens it kept. parse_signature goes through the parts in source order and stops after the
 * where clause, so a body or `;` is left to the caller. Optional parts that are absent stay empty,
 * and print skips them or appends nothing.
 */
#include "syntax/item.h"

#include "syntax/generics.h"
#include "syntax/lit.h"
#include "syntax/pat.h"
#include "syntax/ty.h"

namespace morvel::syntax {

Result<Visibility> parse_visibility(Cursor& c) {
  Visibility vis;
  const Cursor start = c;
  if (!c.eat_keyword("pub")) return vis;
  vis.kind = Visibility::Kind::Public;
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; any other group
  // after `pub` is not part of the visibility.
  Cursor ahead = c;
  // `ahead` and `in` are trial copies, and `c` moves past the group only once all of it has proved
  // to be a restriction.
  Cursor in = c;
  if (ahead.group(Delimiter::Parenthesis, in)) {
    tokens::Opt<Visibility::Kind> kind;
    if (in.eat_keyword("crate")) {
      kind = Visibility::Kind::Crate;
    } else if (in.eat_keyword("self") || in.eat_keyword("super")) {
      kind = Visibility::Kind::Restricted;
    } else if (in.eat_keyword("in")) {
      MORVEL_CHECK(parse_path(in, PathStyle::Mod));
      kind = Visibility::Kind::Restricted;
    }
    // In `pub (crate::A, B)` the `crate` matches but tokens remain, so the group is left as a type
    // and the visibility is plain `pub`.
    if (kind && in.eof()) {
      vis.kind = *kind;
      c = ahead;
    }
  }
  vis.tokens = start.tokens_until(c);
  return vis;
}

void print(const Visibility& vis, TokenStream& out) { out.append(vis.tokens); }

namespace {

// A receiver: `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`.
bool peek_receiver(const Cursor& c) {
  Cursor ahead = c;
  if (!(ahead.eat_punct("&") && eat_reference_marks(ahead))) ahead.eat_keyword("mut");
  if (!ahead.eat_keyword("self")) return false;
  // `self::A` is a path that begins a pattern, not a receiver.
  return !ahead.peek_punct("::");
}

// Relies on peek_receiver having succeeded, and must step over the same prefix as it does, because
// `self` is taken unchecked.
Status parse_receiver(Cursor& c) {
  bool reference = c.eat_punct("&");
  if (!(reference && eat_reference_marks(c))) c.eat_keyword("mut");
  c.next();  // `self`
  // A reference receiver has no type of its own: in `&self: T` the colon stays and parse_signature
  // fails on it, expecting a comma.
  if (!reference && peek_colon(c)) {
    c.next();
    MORVEL_CHECK(skip_type(c));
  }
  return tokens::success();
}

Status parse_fn_arg(Cursor& c, FnArg& arg, bool& variadic) {
  MORVEL_TRY(arg.attrs, parse_outer_attributes(c));
  if (c.eat_punct("...")) {
    variadic = true;
    return tokens::success();
  }
  if (peek_receiver(c)) {
    arg.is_receiver = true;
    return parse_receiver(c);
  }
  MORVEL_CHECK(parse_pat_single(c));
  if (!c.peek_punct(":") || c.peek_punct("::")) return c.error_expected("`:`");
  c.next();
  // A variadic argument may have a pattern, `args: ...`, or be the bare `...` handled above.
  if (c.eat_punct("...")) {
    variadic = true;
    return tokens::success();
  }
  MORVEL_CHECK(skip_type(c));
  return tokens::success();
}

// Lets a word that is also an ordinary name count as a qualifier only where `fn` or `extern`
// follows.
bool peek_qualifier_then_fn(const Cursor& c, tokens::Str word) {
  if (!c.peek_keyword(word)) return false;
  const TokenTree* t = c.peek_nth(1);
  return t && (t->is_ident("fn") || t->is_ident("extern"));
}

// `default` before the other qualifiers or `fn`.
bool peek_default(const Cursor& c) {
  if (!c.peek_keyword("default")) return false;
  const TokenTree* t = c.peek_nth(1);
  if (!t) return false;
  for (tokens::Str word : {"fn", "const", "async", "unsafe", "safe", "extern"}) {
    if (t->is_ident(word)) return true;
  }
  return false;
}

}  // namespace

// Qualifiers are tried once each in a fixed order. With `async const fn`, `async` is taken,
// `const` is then out of turn, and the `fn` check reports the error.
Result<Signature> parse_signature(Cursor& c) {
  Signature sig;
  if (peek_default(c)) sig.defaultness = c.next();
  if (c.peek_keyword("const")) sig.constness = c.next();
  if (c.peek_keyword("async")) sig.asyncness = c.next();
  if (c.peek_keyword("unsafe")) {
    sig.unsafety = c.next();
  } else if (peek_qualifier_then_fn(c, "safe")) {
    sig.safety = c.next();
  }
  if (c.eat_keyword("extern", &sig.abi)) {
    if (const TokenTree* t = c.peek(); t && t->is_literal()) {
      tokens::Opt<Lit> lit = classify_lit(*t);
      // Any other literal, such as a number or a suffixed string, stays at the cursor and fails
      // the `fn` check below.
      if (lit && lit->kind == LitKind::Str && lit->suffix.empty()) sig.abi.push(c.next());
    }
  }
  if (!c.peek_keyword("fn")) return c.error_expected("`fn`");
  sig.fn_token = c.next();
  MORVEL_TRY(sig.ident, c.expect_ident());
  MORVEL_TRY(Generics generics, parse_generics(c));
  sig.generics = tokens::Shared<const Generics>::make(tokens::move(generics));

  const TokenTree* paren = nullptr;
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Parenthesis, "parentheses", &paren));
  sig.paren = *paren;
  while (!in.eof()) {
    // `(a: A, ...,)` passes because the input ends after the comma, while `(..., a: A)` stops here
    // at `a`.
    if (sig.variadic) return in.error_unexpected();  // `...` comes last
    const Cursor arg_start = in;
    FnArg arg;
    MORVEL_CHECK(parse_fn_arg(in, arg, sig.variadic));
    arg.tokens = arg_start.tokens_until(in);
    // The variadic argument is listed among the inputs too.
    sig.inputs.push_back(tokens::move(arg));
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
  }

  if (c.eat_punct("->", &sig.arrow)) {
    MORVEL_TRY(Type output, parse_type(c));
    sig.output = tokens::Shared<const Type>::make(tokens::move(output));
  }
  MORVEL_TRY(sig.where_clause, parse_where_clause(c));
  return sig;
}

void print(const Signature& sig, TokenStream& out) {
  if (sig.defaultness) out.push(*sig.defaultness);
  if (sig.constness) out.push(*sig.constness);
  if (sig.asyncness) out.push(*sig.asyncness);
  if (sig.unsafety) out.push(*sig.unsafety);
  if (sig.safety) out.push(*sig.safety);
  out.append(sig.abi);
  out.push(sig.fn_token);
  out.push(sig.ident);
  if (sig.generics) print(*sig.generics, out);
  // The argument list is printed from the original group, so changes to `inputs` do not show in
  // the output.
  out.push(sig.paren);
  out.append(sig.arrow);
  if (sig.output) print(*sig.output, out);
  out.append(sig.where_clause);
}

// Without an arrow the result is empty, not `()`.
TokenStream output_type_tokens(const Signature& sig) {
  return sig.output ? sig.output->tokens : TokenStream{};
}

MORVEL_DEFINE_OUT_OF_LINE_MOVES(Signature);

}  // namespace morvel::syntax
