#include "syntax/ty.h"

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/lit.h"

namespace morvel::syntax {
namespace {

Result<Type> parse_type_impl(Cursor& c, bool allow_plus);

// Steps over `<...>` token by token, for look-ahead that must not parse
// (parsing nested lists twice per level would be exponential). The `>` of
// `->` does not close. False when the list does not close.
bool skip_angles(Cursor& c) {
  int open = 0;
  do {
    const TokenTree* t = c.peek();
    if (!t) return false;
    if (c.peek_punct("->")) {
      c.next();
    } else if (t->is_punct('<')) {
      // Deeper than any parse goes: no need to look further.
      if (++open > max_depth) return false;
    } else if (t->is_punct('>')) {
      --open;
    }
    c.next_tree();
  } while (open > 0);
  return true;
}

bool peek_ident_followed_by_colon(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return false;
  if (!t->is_raw() && is_keyword(t->text()) && !t->is_ident("_")) return false;
  Cursor ahead = c;
  ahead.next();
  return peek_colon(ahead);
}

// `extern` and an optional ABI string, appended to `out`.
Status parse_abi(Cursor& c, TokenStream* out) {
  if (!c.eat_keyword("extern", out)) return tokens::success();
  if (const TokenTree* t = c.peek(); t && t->is_literal()) {
    tokens::Opt<Lit> lit = classify_lit(*t);
    if (lit && lit->kind == LitKind::Str && lit->suffix.empty()) {
      const TokenTree& abi = c.next();
      if (out) out->push(abi);
    }
  }
  return tokens::success();
}

// `[for<..>] [unsafe] [extern "abi"] fn(args) [-> T]`
Status parse_bare_fn(Cursor& c) {
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
  c.eat_keyword("unsafe");
  MORVEL_CHECK(parse_abi(c, nullptr));
  MORVEL_CHECK(c.expect_keyword("fn"));
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Parenthesis, "parentheses"));
  bool variadic = false;
  while (!in.eof()) {
    if (variadic) return in.error_unexpected();  // `...` comes last
    MORVEL_CHECK(parse_outer_attributes(in));
    if (peek_ident_followed_by_colon(in)) {
      in.next();
      in.next();
    }
    if (in.eat_punct("...")) {
      variadic = true;
    } else {
      MORVEL_CHECK(parse_type_impl(in, true));
    }
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
  }
  if (c.eat_punct("->")) MORVEL_CHECK(parse_type_impl(c, false));
  return tokens::success();
}

// The bounds after `impl` or `dyn`: just one where `+` would be ambiguous.
Status parse_bounds_for(Cursor& c, bool allow_plus) {
  if (allow_plus) {
    MORVEL_CHECK(parse_bounds(c));
  } else {
    MORVEL_CHECK(parse_bound(c));
  }
  return tokens::success();
}

Result<Type> parse_type_impl(Cursor& c, bool allow_plus) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  const Cursor start = c;
  Type ty;
  const TokenTree* t = c.peek_tree();
  if (!t) return c.error_expected("type");

  if (t->is_group(Delimiter::None)) {
    c.next_tree();
    ty.kind = Type::Kind::Group;
  } else if (t->is_group(Delimiter::Parenthesis)) {
    Cursor in = c;
    c.group(Delimiter::Parenthesis, in);
    ty.kind = Type::Kind::Tuple;
    if (!in.eof()) {
      MORVEL_CHECK(parse_type_impl(in, true));
      if (in.eof()) {
        ty.kind = Type::Kind::Paren;
      } else {
        while (!in.eof()) {
          MORVEL_CHECK(in.expect_punct(","));
          if (in.eof()) break;
          MORVEL_CHECK(parse_type_impl(in, true));
        }
      }
    }
    // `(Trait) + Send` is a trait object that starts with a parenthesised
    // bound.
    if (ty.kind == Type::Kind::Paren && allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
      c.next();
      if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
      ty.kind = Type::Kind::TraitObject;
    }
  } else if (t->is_group(Delimiter::Bracket)) {
    Cursor in = c;
    c.group(Delimiter::Bracket, in);
    MORVEL_CHECK(parse_type_impl(in, true));
    ty.kind = Type::Kind::Slice;
    if (in.eat_punct(";")) {
      MORVEL_CHECK(parse_expr(in));
      ty.kind = Type::Kind::Array;
    }
    MORVEL_CHECK(in.expect_eof());
  } else if (t->is_punct('!') && !c.peek_punct("!=")) {
    c.next();
    ty.kind = Type::Kind::Never;
  } else if (t->is_ident("_")) {
    c.next();
    ty.kind = Type::Kind::Infer;
  } else if (t->is_punct('*')) {
    c.next();
    if (!c.eat_keyword("const") && !c.eat_keyword("mut")) {
      return c.error_expected("`const` or `mut`");
    }
    MORVEL_CHECK(parse_type_impl(c, false));
    ty.kind = Type::Kind::Ptr;
  } else if (t->is_punct('&')) {
    c.next();
    if (c.peek_lifetime()) {
      c.next();
      c.next();
    }
    c.eat_keyword("mut");
    MORVEL_CHECK(parse_type_impl(c, false));
    ty.kind = Type::Kind::Reference;
  } else if (t->is_ident("fn") || t->is_ident("unsafe") || t->is_ident("extern")) {
    MORVEL_CHECK(parse_bare_fn(c));
    ty.kind = Type::Kind::BareFn;
  } else if (t->is_ident("for")) {
    // `for<'a> fn(&'a u8)` or a bare higher-ranked trait object.
    Cursor ahead = c;
    ahead.next();
    if (ahead.peek_punct("<")) skip_angles(ahead);
    if (ahead.peek_keyword("fn") || ahead.peek_keyword("unsafe") || ahead.peek_keyword("extern")) {
      MORVEL_CHECK(parse_bare_fn(c));
      ty.kind = Type::Kind::BareFn;
    } else {
      MORVEL_CHECK(parse_bounds_for(c, allow_plus));
      ty.kind = Type::Kind::TraitObject;
    }
  } else if (t->is_ident("impl")) {
    c.next();
    MORVEL_CHECK(parse_bounds_for(c, allow_plus));
    ty.kind = Type::Kind::ImplTrait;
  } else if (t->is_ident("dyn")) {
    c.next();
    MORVEL_CHECK(parse_bounds_for(c, allow_plus));
    ty.kind = Type::Kind::TraitObject;
  } else if (t->is_punct('<')) {
    MORVEL_CHECK(parse_qualified_path(c, PathStyle::Type));
    ty.kind = Type::Kind::QualifiedPath;
  } else if (peek_path_start(c)) {
    MORVEL_TRY(Path path, parse_path(c, PathStyle::Type));
    bool has_args = false;
    for (const PathSegment& s : path.segments) has_args = has_args || s.has_arguments();
    const TokenTree* bang = c.peek();
    if (!has_args && bang && bang->is_punct('!') && !c.peek_punct("!=")) {
      c.next();
      const TokenTree* body = c.peek();
      if (!body || !body->is_group() || body->is_group(Delimiter::None)) {
        return c.error_expected("one of `(`, `[` or `{`");
      }
      c.next();
      ty.kind = Type::Kind::Macro;
    } else if (allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
      // A bare trait object, `Trait + Send`.
      c.next();
      if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
      ty.kind = Type::Kind::TraitObject;
    } else {
      ty.kind = Type::Kind::Path;
    }
  } else {
    return c.error_expected("type");
  }
  ty.tokens = start.tokens_until(c);
  return ty;
}

// A const generic argument: a literal, `-` and a literal, or a block.
bool peek_const_arg(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_group(Delimiter::Brace) || t->is_punct('-')) return true;
  return t->is_literal() || t->is_ident("true") || t->is_ident("false");
}

Status parse_const_arg(Cursor& c) {
  if (c.peek()->is_group(Delimiter::Brace)) {
    c.next();
    return tokens::success();
  }
  MORVEL_CHECK(parse_lit(c));
  return tokens::success();
}

Status parse_generic_arg(Cursor& c) {
  if (c.peek_lifetime()) {
    c.next();
    c.next();
    return tokens::success();
  }
  if (peek_const_arg(c)) return parse_const_arg(c);
  // `Item = T`, `Item<'a> = T`, `Item: Bound`: an associated binding or
  // constraint. Anything else starting with a name is a type.
  if (const TokenTree* t = c.peek();
      t && t->is_ident() && (t->is_raw() || !is_keyword(t->text()))) {
    Cursor ahead = c;
    ahead.next();
    bool args_ok = true;
    if (ahead.peek_punct("<")) args_ok = skip_angles(ahead);
    if (args_ok && ahead.peek_punct("=") && !ahead.peek_punct("==")) {
      ahead.next();
      c = ahead;
      if (peek_const_arg(c)) return parse_const_arg(c);
      MORVEL_CHECK(parse_type_impl(c, true));
      return tokens::success();
    }
    if (args_ok && ahead.peek_punct(":") && !ahead.peek_punct("::")) {
      ahead.next();
      c = ahead;
      if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
      return tokens::success();
    }
  }
  MORVEL_CHECK(parse_type_impl(c, true));
  return tokens::success();
}

}  // namespace

Result<Type> parse_type(Cursor& c) { return parse_type_impl(c, true); }

Result<Type> parse_type_no_bounds(Cursor& c) { return parse_type_impl(c, false); }

Result<GenericArgs> parse_generic_args(Cursor& c, bool turbofish) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  const Cursor start = c;
  if (turbofish) MORVEL_CHECK(c.expect_punct("::"));
  if (!turbofish && c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
    // `Fn(A, B) -> C`
    Cursor in = c;
    c.group(Delimiter::Parenthesis, in);
    while (!in.eof()) {
      MORVEL_CHECK(parse_type_impl(in, true));
      if (in.eof()) break;
      MORVEL_CHECK(in.expect_punct(","));
    }
    if (c.eat_punct("->")) MORVEL_CHECK(parse_type_impl(c, false));
  } else {
    MORVEL_CHECK(c.expect_punct("<"));
    // Only one `>` closes this list: in `>>`, `>=` and `>>=` the rest is
    // left for the enclosing list or the caller.
    while (!c.eat_punct(">")) {
      MORVEL_CHECK(parse_generic_arg(c));
      if (c.peek_punct(">")) continue;
      if (!c.eat_punct(",")) return c.error_expected("`,` or `>`");
    }
  }
  GenericArgs args;
  args.tokens = start.tokens_until(c);
  return args;
}

Result<Type> parse_qualified_path(Cursor& c, PathStyle style) {
  Nest nest(c);
  if (nest.too_deep()) return nest.error();
  const Cursor start = c;
  MORVEL_CHECK(c.expect_punct("<"));
  MORVEL_CHECK(parse_type_impl(c, true));
  if (c.eat_keyword("as")) MORVEL_CHECK(parse_path(c, PathStyle::Type));
  MORVEL_CHECK(c.expect_punct(">"));
  if (!c.peek_punct("::")) return c.error_expected("`::`");
  MORVEL_CHECK(parse_path(c, style));
  Type ty;
  ty.kind = Type::Kind::QualifiedPath;
  ty.tokens = start.tokens_until(c);
  return ty;
}

void print(const Type& ty, TokenStream& out) { out.append(ty.tokens); }

}  // namespace morvel::syntax
