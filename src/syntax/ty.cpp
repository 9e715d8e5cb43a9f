#include "syntax/ty.h"

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/lit.h"
#include "tokens/libc.h"

namespace morvel::syntax {

bool eat_reference_marks(Cursor& c) {
  if (c.peek_lifetime()) {
    c.next();
    c.next();
  }
  const TokenTree* after = c.peek_nth(1);
  if (!c.peek_keyword("pin") || !after || !(after->is_ident("mut") || after->is_ident("const"))) {
    return false;
  }
  c.next();
  c.next();
  return true;
}

namespace {

// The recursive core of the type parser: consumes one type and sets `kind`.
// Nested types are parsed by it without building their nodes, so that a
// level of nesting costs as little stack as it can (and no copy of the
// tokens below it).
Status parse_type_kind(Cursor& c, bool allow_plus, Type::Kind& kind);

// Steps over `<...>` token by token, for look-ahead that must not parse
// (parsing nested lists twice per level would be exponential). The `>` of
// `->` does not close. False when the list does not close, or nests deeper
// than `limit`.
bool skip_angles(Cursor& c, int32_t limit = 0x7fffffff) {
  int open = 0;
  do {
    const TokenTree* t = c.peek();
    if (!t) return false;
    if (c.peek_punct("->")) {
      c.next();
    } else if (t->is_punct('<')) {
      if (++open > limit) return false;
    } else if (t->is_punct('>')) {
      --open;
    }
    c.next_tree();
  } while (open > 0);
  return true;
}

// `unsafe<'a>`, the binder of an unsafe binder type (`unsafe_binders`).
bool peek_unsafe_binder(const Cursor& c) {
  const TokenTree* lt = c.peek_keyword("unsafe") ? c.peek_nth(1) : nullptr;
  return lt && lt->is_punct('<');
}

// `fn`, `unsafe fn`, `extern "C" fn` or `for<'a> fn` is next.
MORVEL_NOINLINE bool peek_bare_fn(const Cursor& c) {
  if (peek_none_group(c)) return false;
  Cursor ahead = c;
  if (ahead.eat_keyword("for") && ahead.peek_punct("<")) skip_angles(ahead);
  if (peek_unsafe_binder(ahead)) return false;
  return ahead.peek_keyword("fn") || ahead.peek_keyword("unsafe") || ahead.peek_keyword("extern");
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

// `[for<..>] [unsafe] [extern "abi"] fn(args) [-> T]`. A return type that is
// a fn pointer again (`fn() -> fn() -> u8`) is read by the loop, not by a
// frame per level.
MORVEL_NOINLINE Status parse_bare_fn(Cursor& c) {
  for (;;) {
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
        MORVEL_CHECK(skip_type(in, true));
      }
      if (in.eof()) break;
      MORVEL_CHECK(in.expect_punct(","));
    }
    if (!c.eat_punct("->")) return tokens::success();
    if (!peek_bare_fn(c)) {
      MORVEL_CHECK(skip_type(c, false));
      return tokens::success();
    }
  }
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

// `&'a mut`, `&pin mut` (`pin_ergonomics`), `*const` and `*mut` markers, as
// many as follow one another;
// `kind` becomes the first one's kind. False when none is next.
MORVEL_NOINLINE Result<bool> parse_pointers(Cursor& c, Type::Kind& kind) {
  bool any = false;
  for (;;) {
    const TokenTree* t = c.peek_tree();
    if (t && t->is_punct('*')) {
      c.next();
      if (!c.eat_keyword("const") && !c.eat_keyword("mut")) {
        return c.error_expected("`const` or `mut`");
      }
      if (!any) kind = Type::Kind::Ptr;
    } else if (t && t->is_punct('&')) {
      c.next();
      if (!eat_reference_marks(c)) c.eat_keyword("mut");
      if (!any) kind = Type::Kind::Reference;
    } else {
      return any;
    }
    any = true;
  }
}

// The branches of parse_type_kind that recurse, each a function of its own:
// only the branch a level takes has its locals on the stack. Each consumes
// its type and sets `kind`.

// `(A, B)`, `(A)`, `()` and `(Trait) + Send`.
MORVEL_NOINLINE Status parse_paren_type(Cursor& c, bool allow_plus, Type::Kind& kind) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  kind = Type::Kind::Tuple;
  if (!in.eof()) {
    MORVEL_CHECK(skip_type(in, true));
    if (in.eof()) {
      kind = Type::Kind::Paren;
    } else {
      while (!in.eof()) {
        MORVEL_CHECK(in.expect_punct(","));
        if (in.eof()) break;
        MORVEL_CHECK(skip_type(in, true));
      }
    }
  }
  // `(Trait) + Send` is a trait object that starts with a parenthesised
  // bound.
  if (kind == Type::Kind::Paren && allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
    c.next();
    if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
    kind = Type::Kind::TraitObject;
  }
  return tokens::success();
}

// `[T]` and `[T; N]`.
MORVEL_NOINLINE Status parse_bracket_type(Cursor& c, Type::Kind& kind) {
  Cursor in = c;
  c.group(Delimiter::Bracket, in);
  MORVEL_CHECK(skip_type(in, true));
  kind = Type::Kind::Slice;
  if (in.eat_punct(";")) {
    MORVEL_CHECK(parse_expr(in));
    kind = Type::Kind::Array;
  }
  return in.expect_eof();
}

// A path, `m!(...)`, or a bare trait object `Trait + Send`.
MORVEL_NOINLINE Status parse_path_type(Cursor& c, bool allow_plus, Type::Kind& kind) {
  PathInfo info;
  MORVEL_CHECK(skip_path(c, PathStyle::Type, &info));
  const TokenTree* bang = c.peek();
  if (!info.has_args && bang && bang->is_punct('!') && !c.peek_punct("!=")) {
    c.next();
    const TokenTree* body = c.peek();
    if (!body || !body->is_group() || body->is_group(Delimiter::None)) {
      return c.error_expected("one of `(`, `[` or `{`");
    }
    c.next();
    kind = Type::Kind::Macro;
  } else if (allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
    // A bare trait object, `Trait + Send`.
    c.next();
    if (peek_bound(c)) MORVEL_CHECK(parse_bounds(c));
    kind = Type::Kind::TraitObject;
  } else {
    kind = Type::Kind::Path;
  }
  return tokens::success();
}

Status parse_type_kind(Cursor& c, bool allow_plus, Type::Kind& kind) {
  if (c.too_deep()) return c.error_too_deep();
  // A chain of references and pointers (`&&*const u8`) is read by a loop:
  // one level of recursion for the chain, and the type it ends in takes no
  // `+` bounds.
  MORVEL_TRY(const bool pointer, parse_pointers(c, kind));
  if (pointer) {
    MORVEL_CHECK(skip_type(c, false));
    return tokens::success();
  }
  const TokenTree* t = c.peek_tree();
  if (!t) return c.error_expected("type");
  if (t->is_group(Delimiter::None)) {
    c.next_tree();
    kind = Type::Kind::Group;
  } else if (t->is_group(Delimiter::Parenthesis)) {
    return parse_paren_type(c, allow_plus, kind);
  } else if (t->is_group(Delimiter::Bracket)) {
    return parse_bracket_type(c, kind);
  } else if (t->is_punct('!') && !c.peek_punct("!=")) {
    c.next();
    kind = Type::Kind::Never;
  } else if (t->is_ident("_")) {
    c.next();
    kind = Type::Kind::Infer;
  } else if (peek_unsafe_binder(c)) {
    c.next();
    MORVEL_CHECK(parse_generics(c));
    kind = Type::Kind::Verbatim;
    return skip_type(c, allow_plus);
  } else if (peek_bare_fn(c)) {
    // `for<'a> fn(&'a u8)` too; a bare `for<'a> Trait` is a trait object.
    kind = Type::Kind::BareFn;
    return parse_bare_fn(c);
  } else if (t->is_ident("for")) {
    kind = Type::Kind::TraitObject;
    return parse_bounds_for(c, allow_plus);
  } else if (t->is_ident("impl") || t->is_ident("dyn")) {
    kind = t->is_ident("impl") ? Type::Kind::ImplTrait : Type::Kind::TraitObject;
    c.next();
    return parse_bounds_for(c, allow_plus);
  } else if (t->is_punct('<')) {
    kind = Type::Kind::QualifiedPath;
    MORVEL_CHECK(skip_qualified_path(c, PathStyle::Type));
  } else if (peek_path_start(c)) {
    return parse_path_type(c, allow_plus, kind);
  } else {
    return c.error_expected("type");
  }
  return tokens::success();
}

Result<Type> parse_type_impl(Cursor& c, bool allow_plus) {
  const Cursor start = c;
  Type ty;
  MORVEL_CHECK(parse_type_kind(c, allow_plus, ty.kind));
  ty.tokens = start.tokens_until(c);
  return ty;
}

// `const {}`, an inline const as a const argument (`min_generic_const_args`).
bool peek_const_block(const Cursor& c) {
  const TokenTree* block = c.peek_keyword("const") ? c.peek_nth(1) : nullptr;
  return block && block->is_group(Delimiter::Brace);
}

// A const generic argument: a literal, `-` and a literal, or a block.
bool peek_const_arg(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_group(Delimiter::Brace) || t->is_punct('-')) return true;
  return t->is_literal() || t->is_ident("true") || t->is_ident("false") || peek_const_block(c);
}

Status parse_const_arg(Cursor& c) {
  if (peek_const_block(c)) c.next();
  if (c.peek()->is_group(Delimiter::Brace)) {
    c.next();
    return tokens::success();
  }
  MORVEL_CHECK(parse_lit(c));
  return tokens::success();
}

// How a generic argument goes on after parse_arg_start.
enum class ArgRest { None, Type, Binding, Constraint };

// The names of an associated item's generic arguments (`Item<'a> = T`) are
// looked ahead over up to this depth; looking further at every level of
// `A<B<C<...>>>` would cost as many steps as there are levels below.
constexpr int max_binding_look_ahead = 32;

// The start of a generic argument: a lifetime or a const argument, consumed
// whole (None); the name and `=` of an associated binding (`Item = T`,
// `Item<'a> = T`) or its name and `:` of a constraint (`Item: Bound`),
// consumed; or a type, not consumed. Apart from skip_generic_args so that its
// look-ahead is not on the stack of every level.
MORVEL_NOINLINE Result<ArgRest> parse_arg_start(Cursor& c) {
  if (c.peek_lifetime()) {
    c.next();
    c.next();
    return ArgRest::None;
  }
  if (peek_const_arg(c)) {
    MORVEL_CHECK(parse_const_arg(c));
    return ArgRest::None;
  }
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident() || (!t->is_raw() && is_keyword(t->text()))) return ArgRest::Type;
  Cursor ahead = c;
  ahead.next();
  if (ahead.peek_punct("<") && !skip_angles(ahead, max_binding_look_ahead)) return ArgRest::Type;
  if (ahead.peek() && ahead.peek()->is_group(Delimiter::Parenthesis)) {
    // `method(..): Send`.
    ahead.next();
    if (!peek_colon(ahead)) return ArgRest::Type;
    ahead.next();
    c = ahead;
    return ArgRest::Constraint;
  }
  if (ahead.peek_punct("=") && !ahead.peek_punct("==")) {
    ahead.next();
    c = ahead;
    return ArgRest::Binding;
  }
  if (peek_colon(ahead)) {
    ahead.next();
    c = ahead;
    return ArgRest::Constraint;
  }
  return ArgRest::Type;
}

}  // namespace

Result<Type> parse_type(Cursor& c) { return parse_type_impl(c, true); }

Result<Type> parse_type_no_bounds(Cursor& c) { return parse_type_impl(c, false); }

Status skip_type(Cursor& c, bool allow_plus) {
  Type::Kind kind;
  return parse_type_kind(c, allow_plus, kind);
}

// `Fn(A, B) -> C` after a segment, or the `(..)` of a method's return type
// (`T::method(..): Send`, `return_type_notation`).
MORVEL_NOINLINE Status skip_fn_args(Cursor& c) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  if (in.peek_punct("..") && !in.peek_punct("...") && !in.peek_punct("..=")) {
    in.next();
    in.next();
    return in.expect_eof();
  }
  while (!in.eof()) {
    MORVEL_CHECK(skip_type(in, true));
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
  }
  if (c.eat_punct("->")) MORVEL_CHECK(skip_type(c, false));
  return tokens::success();
}

Status skip_generic_args(Cursor& c, bool turbofish) {
  if (c.too_deep()) return c.error_too_deep();
  if (turbofish) MORVEL_CHECK(c.expect_punct("::"));
  if (c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) return skip_fn_args(c);
  MORVEL_CHECK(c.expect_punct("<"));
  // Only one `>` closes this list: in `>>`, `>=` and `>>=` the rest is
  // left for the enclosing list or the caller.
  while (!c.eat_punct(">")) {
    MORVEL_TRY(const ArgRest rest, parse_arg_start(c));
    if (rest == ArgRest::Binding && peek_const_arg(c)) {
      MORVEL_CHECK(parse_const_arg(c));
    } else if (rest == ArgRest::Type && peek_path_start(c)) {
      // A path, the argument nested types are made of, skips the dispatch
      // of parse_type_kind: a frame less on the stack per level.
      Type::Kind kind;
      MORVEL_CHECK(parse_path_type(c, true, kind));
    } else if (rest == ArgRest::Binding || rest == ArgRest::Type) {
      MORVEL_CHECK(skip_type(c, true));
    } else if (rest == ArgRest::Constraint && peek_bound(c)) {
      MORVEL_CHECK(parse_bounds(c));
    }
    if (c.peek_punct(">")) continue;
    if (!c.eat_punct(",")) return c.error_expected("`,` or `>`");
  }
  return tokens::success();
}

Result<GenericArgs> parse_generic_args(Cursor& c, bool turbofish) {
  const Cursor start = c;
  MORVEL_CHECK(skip_generic_args(c, turbofish));
  GenericArgs args;
  args.tokens = start.tokens_until(c);
  return args;
}

Status skip_qualified_path(Cursor& c, PathStyle style) {
  if (c.too_deep()) return c.error_too_deep();
  MORVEL_CHECK(c.expect_punct("<"));
  MORVEL_CHECK(skip_type(c, true));
  if (c.eat_keyword("as")) MORVEL_CHECK(skip_path(c, PathStyle::Type));
  MORVEL_CHECK(c.expect_punct(">"));
  if (!c.peek_punct("::")) return c.error_expected("`::`");
  return skip_path(c, style);
}

void print(const Type& ty, TokenStream& out) { out.append(ty.tokens); }

}  // namespace morvel::syntax
