/*
 * Checks generic parameter lists, bounds and where clauses by moving a cursor across them. Most
 * parsers here save the cursor on entry and return the tokens between that point and where they
 * stop, so callers get flat token ranges and no tree of parameters or bounds. Bounds and parameter
 * lists recurse into each other: a bound may open with `for<...>`, which is read as a full
 * parameter list whose parameters may have bounds again. Errors return at once through the check
 * macros.
 */
#include "syntax/generics.h"

#include "syntax/attr.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace morvel::syntax {
namespace {

// The caller has seen peek_lifetime succeed, since nothing is checked here. A lifetime is two
// tokens, the quote and its name.
void take_lifetime(Cursor& c) {
  c.next();
  c.next();
}

// `'a + 'b` after a lifetime's `:`; a trailing `+` and no bound at all are
// both allowed.
void parse_lifetime_bounds(Cursor& c) {
  while (c.peek_lifetime()) {
    take_lifetime(c);
    if (!c.eat_punct("+")) break;
  }
}

// A const parameter's default: a block, a literal or a path.
Status parse_const_default(Cursor& c) {
  const TokenTree* t = c.peek();
  if (t && t->is_group(Delimiter::Brace)) {
    c.next();
    return tokens::success();
  }
  // The `-` is let through so that parse_lit can read a negative number such as `-1`.
  if (t && (t->is_literal() || t->is_punct('-') || t->is_ident("true") || t->is_ident("false"))) {
    MORVEL_CHECK(parse_lit(c));
    return tokens::success();
  }
  MORVEL_CHECK(skip_type(c, false));
  return tokens::success();
}

// Lifetime and `const` parameters are tried first, because the type parameter case below refuses
// plain keywords.
Status parse_generic_param(Cursor& c) {
  MORVEL_CHECK(parse_outer_attributes(c));
  if (c.peek_lifetime()) {
    take_lifetime(c);
    if (c.eat_punct(":")) parse_lifetime_bounds(c);
    return tokens::success();
  }
  if (c.eat_keyword("const")) {
    MORVEL_CHECK(c.expect_ident());
    MORVEL_CHECK(c.expect_punct(":"));
    MORVEL_CHECK(skip_type(c));
    if (c.eat_punct("=")) MORVEL_CHECK(parse_const_default(c));
    return tokens::success();
  }
  const TokenTree* t = c.peek();
  // A raw identifier may spell a keyword, a plain one may not.
  if (!t || !t->is_ident() || (!t->is_raw() && is_keyword(t->text()))) {
    return c.error_expected("generic parameter");
  }
  c.next();
  if (peek_colon(c)) {
    c.next();
    // `T:` with no bound after the colon is accepted.
    if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
  }
  if (c.eat_punct("=")) MORVEL_CHECK(skip_type(c));
  return tokens::success();
}

// `use<'a, T, Self>` of precise capturing.
Status parse_use_bound(Cursor& c) {
  c.next();
  MORVEL_CHECK(c.expect_punct("<"));
  while (!c.eat_punct(">")) {
    if (c.peek_lifetime()) {
      take_lifetime(c);
    } else if (c.peek_keyword("Self")) {
      c.next();
    } else {
      MORVEL_CHECK(c.expect_ident());
    }
    // The loop condition takes the `>`, here and after a trailing comma alike.
    if (c.peek_punct(">")) continue;
    if (!c.eat_punct(",")) return c.error_expected("`,` or `>`");
  }
  return tokens::success();
}

Status parse_trait_bound(Cursor& c) {
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
  // Modifiers: `~const`, `const`, `async`, then `?` (maybe-bound) or `!`
  // (negative bound).
  if (c.peek_punct("~")) {
    c.next();
    MORVEL_CHECK(c.expect_keyword("const"));
  } else {
    c.eat_keyword("const");
  }
  c.eat_keyword("async");
  if (!c.eat_punct("?")) c.eat_punct("!");
  // The binder may stand after the modifiers as well as before them.
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
  if (!peek_path_start(c)) return c.error_expected("trait bound");
  MORVEL_CHECK(skip_path(c, PathStyle::Type));
  return tokens::success();
}

// `where T: A = X` ends at the `=`, but the first half of `==` does not end a clause. Running out
// of tokens does.
bool at_where_end(const Cursor& c) {
  const TokenTree* t = c.peek();
  return !t || t->is_group(Delimiter::Brace) || t->is_punct(';') ||
         (t->is_punct('=') && !c.peek_punct("=="));
}

}  // namespace

Result<Generics> parse_generics(Cursor& c) {
  Generics generics;
  if (!c.peek_punct("<")) return generics;
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  c.next();
  while (!c.eat_punct(">")) {
    MORVEL_CHECK(parse_generic_param(c));
    // Leaves `>` for the loop condition, which also lets `<>` and `<T,>` through.
    if (c.peek_punct(">")) continue;
    if (!c.eat_punct(",")) return c.error_expected("`,` or `>`");
  }
  generics.params = start.tokens_until(c);
  return generics;
}

Result<TokenStream> parse_bound_lifetimes(Cursor& c) {
  const Cursor start = c;
  MORVEL_CHECK(c.expect_keyword("for"));
  // parse_generics takes a missing `<` as an empty list, so a bare `for` has to be refused here.
  if (!c.peek_punct("<")) return c.error_expected("`<`");
  MORVEL_CHECK(parse_generics(c));
  return start.tokens_until(c);
}

// Callers use this to tell an absent bound, which they allow, from a malformed one, so each form
// that parse_bound accepts has to be recognised here.
bool peek_bound(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (c.peek_lifetime() || t->is_group(Delimiter::Parenthesis)) return true;
  if (t->is_punct('?') || t->is_punct('~') || t->is_punct('!')) return true;
  if (t->is_ident("for") || t->is_ident("const") || t->is_ident("async") || t->is_ident("use")) {
    return true;
  }
  return peek_path_start(c);
}

Result<TokenStream> parse_bound(Cursor& c) {
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  const TokenTree* t = c.peek();
  if (c.peek_lifetime()) {
    take_lifetime(c);
  } else if (t && t->is_group(Delimiter::Parenthesis)) {
    Cursor in = c;
    c.group(Delimiter::Parenthesis, in);
    // The parentheses must hold exactly one trait bound: `(?Sized)` passes, `(A + B)` fails at the
    // `+`.
    MORVEL_CHECK(parse_trait_bound(in));
    MORVEL_CHECK(in.expect_eof());
  } else if (t && t->is_ident("use")) {
    MORVEL_CHECK(parse_use_bound(c));
  } else {
    MORVEL_CHECK(parse_trait_bound(c));
  }
  return start.tokens_until(c);
}

Result<TokenStream> parse_bounds(Cursor& c) {
  const Cursor start = c;
  MORVEL_CHECK(parse_bound(c));
  while (c.peek_punct("+") && !c.peek_punct("+=")) {
    c.next();
    // The `+` is already consumed, so `A + B +` returns all five tokens.
    if (!peek_bound(c)) break;  // a trailing `+`
    MORVEL_CHECK(parse_bound(c));
  }
  return start.tokens_until(c);
}

Result<TokenStream> parse_where_clause(Cursor& c) {
  const Cursor start = c;
  if (!c.eat_keyword("where")) return TokenStream{};
  while (!at_where_end(c)) {
    // `#[cfg]` on a predicate (`where_clause_attrs`).
    MORVEL_CHECK(parse_outer_attributes(c));
    if (c.peek_lifetime()) {
      take_lifetime(c);
      MORVEL_CHECK(c.expect_punct(":"));
      parse_lifetime_bounds(c);
    } else {
      if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
      MORVEL_CHECK(skip_type(c));
      if (!c.peek_punct(":") || c.peek_punct("::")) return c.error_expected("`:`");
      c.next();
      if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
    }
    // Without a comma the clause is over, and whatever follows is left to the caller.
    if (!c.eat_punct(",")) break;
  }
  return start.tokens_until(c);
}

void print(const Generics& generics, TokenStream& out) { out.append(generics.params); }

}  // namespace morvel::syntax
