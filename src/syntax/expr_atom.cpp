// The atoms of an expression: literals, paths and macro calls, struct
// literals, invisible groups, tuples, arrays, blocks, `if`, `match` and loops.

#include "syntax/attr.h"
#include "syntax/expr_parse.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace morvel::syntax::expr_parse {

// `{ ... }`, its contents kept as they are.
MORVEL_NOINLINE Status parse_block(Cursor& c, Expr& out) {
  const Cursor start = c;
  MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
  out.kind = ExprKind::Block;
  return finish(out, start, c);
}

namespace {

// `kind` then a block: `unsafe {}`, `const {}`, `loop {}`, `async move {}`
// after the caller consumed the keywords.
MORVEL_NOINLINE Status parse_with_block(Cursor& c, const Cursor& start, ExprKind kind, Expr& out) {
  out.kind = kind;
  MORVEL_CHECK(parse_block(c, add_child(out)));
  return finish(out, start, c);
}

}  // namespace

Status parse_comma_list(Cursor& in, Expr& out, bool* trailing) {
  if (trailing) *trailing = false;
  while (!in.eof()) {
    MORVEL_CHECK(parse_prec(in, Ctx{}, kAssign, add_child(out)));
    if (in.eof()) break;
    // As expect_punct(","), without the stream it returns in this frame.
    if (!in.eat_punct(",")) return in.error_expected("`,`");
    if (trailing) *trailing = true;
  }
  return tokens::success();
}

namespace {

// Whether `t`, a literal, names a tuple field in a struct literal: an
// integer without suffix.
MORVEL_NOINLINE bool is_index_member(const TokenTree& t) {
  tokens::Opt<Lit> lit = classify_lit(t);
  return lit && lit->kind == LitKind::Int && lit->suffix.empty();
}

// The braces of a struct literal: `{ a, b: 1, 0: x, ..base }`.
Status parse_struct_fields(Cursor& in, Expr& e) {
  while (!in.eof()) {
    MORVEL_CHECK(parse_outer_attributes(in));
    if (in.peek_punct("..") && !in.peek_punct("..=") && !in.peek_punct("...")) {
      in.next();
      in.next();
      // `S { a, .. }` without a base takes the remaining fields' defaults.
      if (!in.eof()) MORVEL_CHECK(parse_full(in, add_child(e)));
      return in.expect_eof();
    }
    const Cursor member_start = in;
    const TokenTree* t = in.peek();
    bool index = false;
    if (t && t->is_literal()) {
      if (!is_index_member(*t)) return in.error_expected("identifier");
      in.next();
      index = true;
    } else {
      MORVEL_CHECK(in.expect_ident());
    }
    if (peek_colon(in)) {
      in.next();
      MORVEL_CHECK(parse_full(in, add_child(e)));
    } else if (index) {
      return in.error_expected("`:`");
    } else {
      Expr& shorthand = add_child(e);
      shorthand.kind = ExprKind::Path;
      MORVEL_CHECK(finish(shorthand, member_start, in));
    }
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
  }
  return tokens::success();
}

MORVEL_NOINLINE Status parse_struct(Cursor& c, const Cursor& start, Expr& out) {
  out.kind = ExprKind::Struct;
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Brace, "curly braces"));
  MORVEL_CHECK(parse_struct_fields(in, out));
  return finish(out, start, c);
}

// A path, then a macro invocation, a struct literal or the path itself.
// `qualified`: a path with a `<T as Trait>::` qualifier.
MORVEL_NOINLINE Status parse_path_expr(Cursor& c, const Cursor& start, Ctx ctx, bool qualified,
                                       Expr& out) {
  if (qualified) {
    MORVEL_CHECK(skip_qualified_path(c, PathStyle::Expr));
  } else {
    MORVEL_CHECK(skip_path(c, PathStyle::Expr));
  }
  if (!qualified && c.peek_punct("!") && !c.peek_punct("!=")) {
    const TokenTree* g = c.peek_nth(1);
    if (g && g->is_group() && !g->is_group(Delimiter::None)) {
      c.next();
      c.next();
      out.kind = ExprKind::Macro;
      return finish(out, start, c);
    }
  }
  if (ctx.allow_struct && c.peek() && c.peek()->is_group(Delimiter::Brace)) {
    return parse_struct(c, start, out);
  }
  out.kind = ExprKind::Path;
  return finish(out, start, c);
}

// `inner` as the literal that `in` holds alone, if it does.
MORVEL_NOINLINE bool parse_lone_lit(Cursor in, Expr& inner) {
  auto lit = parse_lit(in);
  if (!lit || !in.eof()) return false;
  inner.kind = ExprKind::Lit;
  inner.tokens = lit->tokens;
  inner.lit = tokens::move(*lit);
  return true;
}

// An invisible group: a fragment that `macro_rules!` captured. A group that
// holds exactly one literal (`$n:literal` with `-1` too) is a literal.
MORVEL_NOINLINE Status parse_group(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  Cursor in = c;
  c.group(Delimiter::None, in);
  out.kind = ExprKind::Group;
  Expr& inner = add_child(out);
  if (!parse_lone_lit(in, inner)) {
    MORVEL_CHECK(parse_full(in, inner));
    MORVEL_CHECK(in.expect_eof());
  }
  // `$p { field: 1 }` with a `$p:path`.
  if (inner.kind == ExprKind::Path && ctx.allow_struct && c.peek() &&
      c.peek()->is_group(Delimiter::Brace)) {
    reset(out);
    return parse_struct(c, start, out);
  }
  return finish(out, start, c);
}

MORVEL_NOINLINE Status parse_array(Cursor& c, const Cursor& start, Expr& out) {
  Cursor in = c;
  c.group(Delimiter::Bracket, in);
  out.kind = ExprKind::Array;
  if (!in.eof()) {
    MORVEL_CHECK(parse_full(in, add_child(out)));
    if (in.peek_punct(";")) {
      in.next();
      out.kind = ExprKind::Repeat;
      MORVEL_CHECK(parse_full(in, add_child(out)));
      MORVEL_CHECK(in.expect_eof());
    } else if (!in.eof()) {
      MORVEL_CHECK(in.expect_punct(","));
      MORVEL_CHECK(parse_comma_list(in, out));
    }
  }
  return finish(out, start, c);
}

MORVEL_NOINLINE Status parse_if(Cursor& c, Expr& out) {
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  c.next();  // `if`
  out.kind = ExprKind::If;
  MORVEL_CHECK(parse_prec(c, Ctx{false}, kAssign, add_child(out)));
  MORVEL_CHECK(parse_block(c, add_child(out)));
  if (c.eat_keyword("else")) {
    if (c.peek_keyword("if")) {
      MORVEL_CHECK(parse_if(c, add_child(out)));
    } else {
      if (!c.peek() || !c.peek()->is_group(Delimiter::Brace)) {
        return c.error_expected("`{` or `if` after `else`");
      }
      MORVEL_CHECK(parse_block(c, add_child(out)));
    }
  }
  return finish(out, start, c);
}

// The arms of a `match`: `attrs pattern (if guard)? => body ,`.
Status parse_arms(Cursor& in, Expr& e) {
  MORVEL_CHECK(parse_inner_attributes(in));
  while (!in.eof()) {
    MORVEL_CHECK(parse_outer_attributes(in));
    MORVEL_CHECK(parse_pat_multi(in));
    if (in.eat_keyword("if")) MORVEL_CHECK(parse_full(in, add_child(e)));
    MORVEL_CHECK(in.expect_punct("=>"));
    Expr& body = add_child(e);
    MORVEL_CHECK(parse_stmt(in, body));
    if (in.eof()) break;
    if (is_block_like(body)) {
      in.eat_punct(",");
    } else {
      MORVEL_CHECK(in.expect_punct(","));
    }
  }
  return tokens::success();
}

MORVEL_NOINLINE Status parse_match(Cursor& c, const Cursor& start, Expr& out) {
  c.next();  // `match`
  out.kind = ExprKind::Match;
  MORVEL_CHECK(parse_prec(c, Ctx{false}, kAssign, add_child(out)));
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Brace, "curly braces"));
  MORVEL_CHECK(parse_arms(in, out));
  return finish(out, start, c);
}

// `loop`, `while`, `for` and blocks, after an optional label from `start`.
MORVEL_NOINLINE Status parse_loop_or_block(Cursor& c, const Cursor& start, Expr& out) {
  if (c.eat_keyword("loop")) return parse_with_block(c, start, ExprKind::Loop, out);
  if (c.eat_keyword("while")) {
    out.kind = ExprKind::While;
    MORVEL_CHECK(parse_prec(c, Ctx{false}, kAssign, add_child(out)));
    MORVEL_CHECK(parse_block(c, add_child(out)));
    return finish(out, start, c);
  }
  if (c.eat_keyword("for")) {
    out.kind = ExprKind::For;
    MORVEL_CHECK(parse_pat_multi(c));
    MORVEL_CHECK(c.expect_keyword("in"));
    MORVEL_CHECK(parse_prec(c, Ctx{false}, kAssign, add_child(out)));
    MORVEL_CHECK(parse_block(c, add_child(out)));
    return finish(out, start, c);
  }
  if (c.peek() && c.peek()->is_group(Delimiter::Brace)) {
    c.next();
    out.kind = ExprKind::Block;
    return finish(out, start, c);
  }
  return c.error_expected("`while`, `for`, `loop` or `{` after a label");
}

// `'label: loop {}` and the like.
MORVEL_NOINLINE Status parse_labeled(Cursor& c, const Cursor& start, Expr& out) {
  TokenStream label;
  MORVEL_CHECK(c.expect_lifetime(label));
  if (!peek_colon(c)) return c.error_expected("`:` after a label");
  c.next();
  return parse_loop_or_block(c, start, out);
}

// A literal, `true` or `false`, or `_`.
MORVEL_NOINLINE Status parse_lit_or_infer(Cursor& c, const Cursor& start, Expr& out) {
  if (c.peek()->is_ident("_")) {
    c.next();
    out.kind = ExprKind::Infer;
  } else {
    out.kind = ExprKind::Lit;
    out.lit = classify_lit(c.next());
  }
  return finish(out, start, c);
}

}  // namespace

// An expression that postfix operators may follow, at `start` (where `c`
// stands: the caller's copy, so that a level takes no other).
Status parse_atom(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  // Checked here too: parse_stmt enters here, not through parse_unary.
  if (c.too_deep()) return c.error_too_deep();
  if (peek_none_group(c)) return parse_group(c, start, ctx, out);
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("expression");
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false") || t->is_ident("_")) {
    return parse_lit_or_infer(c, start, out);
  }
  if (t->is_group(Delimiter::Parenthesis)) {
    // Here rather than in a function of its own: one frame less a level.
    Cursor in = c;
    c.group(Delimiter::Parenthesis, in);
    out.kind = ExprKind::Tuple;
    bool trailing = false;
    MORVEL_CHECK(parse_comma_list(in, out, &trailing));
    if (out.children.size() == 1 && !trailing) out.kind = ExprKind::Paren;
    return finish(out, start, c);
  }
  if (t->is_group(Delimiter::Bracket)) return parse_array(c, start, out);
  if (t->is_group(Delimiter::Brace)) return parse_block(c, out);
  if (c.peek_lifetime()) return parse_labeled(c, start, out);
  if (t->is_ident("if")) return parse_if(c, out);
  if (t->is_ident("match")) return parse_match(c, start, out);
  if (t->is_ident("loop") || t->is_ident("while") || t->is_ident("for")) {
    return parse_loop_or_block(c, start, out);
  }
  if (t->is_ident("unsafe")) {
    c.next();
    return parse_with_block(c, start, ExprKind::Unsafe, out);
  }
  if (t->is_ident("async")) {
    c.next();
    c.eat_keyword("move");
    return parse_with_block(c, start, ExprKind::Async, out);
  }
  if (t->is_ident("const")) {
    c.next();
    return parse_with_block(c, start, ExprKind::Const, out);
  }
  if (t->is_punct('<')) return parse_path_expr(c, start, ctx, true, out);
  if (peek_path_start(c)) return parse_path_expr(c, start, ctx, false, out);
  if (t->is_ident("try")) {
    // `try!(e)` of 2015-edition code, where `try` is no keyword yet.
    const TokenTree* bang = c.peek_nth(1);
    const TokenTree* args = c.peek_nth(2);
    if (bang && bang->is_punct('!') && args && args->is_group() &&
        !args->is_group(Delimiter::None)) {
      c.next();
      c.next();
      c.next();
      out.kind = ExprKind::Macro;
      return finish(out, start, c);
    }
  }
  return c.error_expected("expression");
}

}  // namespace morvel::syntax::expr_parse
