// What an operand may be besides an atom (closures, ranges without a start,
// `return`, `break`, `yield`, `continue`, `let`, attributes), and the postfix
// operators after an atom: fields, method calls, `.await`, calls, indexing, `?`.

#include "syntax/attr.h"
#include "syntax/expr_parse.h"
#include "syntax/generics.h"
#include "syntax/pat.h"
#include "syntax/ty.h"
#include "tokens/chars.h"

namespace morvel::syntax::expr_parse {
namespace {

// The parenthesised arguments at the cursor of a call or a method call,
// appended to the children of `out`.
Status parse_call_args(Cursor& c, Expr& out) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  return parse_comma_list(in, out);
}

// `.0.1` arrives as `.` and the float literal `0.1`: two tuple fields.
bool split_float_field(const TokenTree& t, tokens::Str& first, tokens::Str& second) {
  tokens::Str text = t.text();
  size_t dot = text.find('.');
  if (dot == tokens::Str::npos || dot == 0 || dot + 1 >= text.size()) return false;
  first = text.substr(0, dot);
  second = text.substr(dot + 1);
  return tokens::all_digits(first) && tokens::all_digits(second);
}

bool is_tuple_index(const TokenTree& t) {
  tokens::Str text = t.text();
  return !text.empty() && tokens::all_digits(text);
}

// `.` and what follows it after `e` (which began at `start`): a field,
// `.await`, or a method and its turbofish, whose arguments are left to the
// caller (then the result is true).
MORVEL_NOINLINE Result<bool> parse_dot(Cursor& c, const Cursor& start, Expr& e) {
  const Cursor before_dot = c;
  const TokenTree& dot = c.next();
  const TokenTree* member = c.peek();
  tokens::Str first, second;
  TokenStream op;
  op.push(dot);
  if (member && member->is_ident("await")) {
    op.push(c.next());
    wrap(e, ExprKind::Await, tokens::move(op));
    return false;
  }
  if (member && member->is_literal() && split_float_field(*member, first, second)) {
    // The inner field `e.0`, written with a literal of its own, and the
    // outer `.1` whose tokens are the real ones.
    const TokenTree& lit = c.next();
    op.push(TokenTree::literal(first, lit.span()));
    wrap(e, ExprKind::Field, op);
    e.tokens = start.tokens_until(before_dot);
    e.tokens.append(op);
    e.height = e.children[0].height + 1;
    if (e.height > max_height) return too_deep(c);
    TokenStream outer;
    outer.push(TokenTree::punct('.', Spacing::Alone, lit.span()));
    outer.push(TokenTree::literal(second, lit.span()));
    wrap(e, ExprKind::Field, tokens::move(outer));
    return false;
  }
  if (member && member->is_literal() && is_tuple_index(*member)) {
    op.push(c.next());
    wrap(e, ExprKind::Field, tokens::move(op));
    return false;
  }
  if (!member || !member->is_ident() || (!member->is_raw() && is_keyword(member->text()))) {
    return c.error_expected("identifier or integer after `.`");
  }
  op.push(c.next());
  if (c.peek_punct("::")) {
    MORVEL_TRY(GenericArgs args, parse_generic_args(c, true));
    op.append(args.tokens);
    if (!c.peek() || !c.peek()->is_group(Delimiter::Parenthesis)) {
      return c.error_expected("`(`");
    }
  }
  const bool method = c.peek() && c.peek()->is_group(Delimiter::Parenthesis);
  wrap(e, method ? ExprKind::MethodCall : ExprKind::Field, tokens::move(op));
  return method;
}

// `e[index]`.
MORVEL_NOINLINE Status parse_index(Cursor& c, Expr& e) {
  wrap(e, ExprKind::Index);
  Cursor in = c;
  c.group(Delimiter::Bracket, in);
  MORVEL_CHECK(parse_full(in, add_child(e)));
  return in.expect_eof();
}

// `e?`.
MORVEL_NOINLINE void parse_try(Cursor& c, Expr& e) {
  TokenStream op;
  op.push(c.next());
  wrap(e, ExprKind::Try, tokens::move(op));
}

}  // namespace

// Method calls, fields, `.await`, `?`, calls and indexing after `e`, which
// began at `start`.
Status parse_postfix(Cursor& c, const Cursor& start, Expr& e) {
  for (;;) {
    if (c.peek_punct("?")) {
      parse_try(c, e);
    } else if (peek_dot(c)) {
      MORVEL_TRY(const bool method, parse_dot(c, start, e));
      if (method) MORVEL_CHECK(parse_call_args(c, e));
    } else if (c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
      wrap(e, ExprKind::Call);
      MORVEL_CHECK(parse_call_args(c, e));
    } else if (c.peek() && c.peek()->is_group(Delimiter::Bracket)) {
      MORVEL_CHECK(parse_index(c, e));
    } else {
      return tokens::success();
    }
    MORVEL_CHECK(finish(e, start, c));
  }
}

namespace {

bool peek_closure(const Cursor& c) {
  size_t i = 0;
  const TokenTree* t = c.peek();
  if (t && t->is_ident("for")) {
    const TokenTree* lt = c.peek_nth(1);
    return lt && lt->is_punct('<');
  }
  for (tokens::Str word : {"const", "static", "async", "move"}) {
    t = c.peek_nth(i);
    if (t && t->is_ident(word)) ++i;
  }
  t = c.peek_nth(i);
  return t && t->is_punct('|') && !(i == 0 && c.peek_punct("|="));
}

// `for<'a> const static async move |params|`, the qualifiers optional.
MORVEL_NOINLINE Status parse_closure_head(Cursor& c) {
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
  c.eat_keyword("const");
  c.eat_keyword("static");
  c.eat_keyword("async");
  c.eat_keyword("move");
  if (c.eat_punct("||")) return tokens::success();
  MORVEL_CHECK(c.expect_punct("|"));
  while (!c.eat_punct("|")) {
    MORVEL_CHECK(parse_outer_attributes(c));
    MORVEL_CHECK(parse_pat_single(c));
    if (peek_colon(c)) {
      c.next();
      MORVEL_CHECK(skip_type(c));
    }
    if (c.eat_punct("|")) break;
    if (!c.eat_punct(",")) return c.error_expected("`,` or `|`");
  }
  return tokens::success();
}

// A closure: its head, then `-> T { ... }` or an expression.
MORVEL_NOINLINE Status parse_closure(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  MORVEL_CHECK(parse_closure_head(c));
  out.kind = ExprKind::Closure;
  if (c.eat_punct("->")) {
    MORVEL_CHECK(skip_type(c));
    MORVEL_CHECK(parse_block(c, add_child(out)));
  } else {
    MORVEL_CHECK(parse_prec(c, ctx, kAssign, add_child(out)));
  }
  return finish(out, start, c);
}

// `..end`, `..=end` and `..` in operand position.
MORVEL_NOINLINE Status parse_range_to(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  out.kind = ExprKind::Range;
  const bool inclusive = c.peek_punct("..=");
  const Span op_span = c.span();
  for (int i = inclusive ? 3 : 2; i > 0; --i) out.op.push(c.next());
  if (can_begin_range_end(c, ctx)) {
    MORVEL_CHECK(parse_prec(c, ctx, kOr, add_child(out)));
  } else if (inclusive) {
    return Error::at(op_span, "inclusive range with no end");
  }
  return finish(out, start, c);
}

// `return`, `yield` and `break` with an optional value; `break` and
// `continue` with an optional label.
MORVEL_NOINLINE Status parse_jump(Cursor& c, const Cursor& start, Ctx ctx, ExprKind kind,
                                  Expr& out) {
  c.next();
  out.kind = kind;
  if ((kind == ExprKind::Break || kind == ExprKind::Continue) && c.peek_lifetime()) {
    TokenStream label;
    MORVEL_CHECK(c.expect_lifetime(label));
  }
  if (kind != ExprKind::Continue && can_begin_expr(c, ctx)) {
    MORVEL_CHECK(parse_prec(c, ctx, kAssign, add_child(out)));
  }
  return finish(out, start, c);
}

// `let pattern = scrutinee`.
MORVEL_NOINLINE Status parse_let(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  c.next();
  out.kind = ExprKind::Let;
  MORVEL_CHECK(parse_pat_multi(c));
  if (!c.peek_punct("=") || c.peek_punct("==") || c.peek_punct("=>")) {
    return c.error_expected("`=`");
  }
  c.next();
  // `let p = a && b` is `(let p = a) && b`.
  MORVEL_CHECK(parse_prec(c, ctx, kCompare, add_child(out)));
  return finish(out, start, c);
}

// Outer attributes, then an operand with its unary operators.
MORVEL_NOINLINE Status parse_attributed(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  MORVEL_CHECK(parse_outer_attributes(c));
  const Cursor operand = c;
  MORVEL_CHECK(parse_unary(c, operand, ctx, out));
  out.tokens = start.tokens_until(c);
  return tokens::success();
}

}  // namespace

// An operand of the unary operators, after them (see parse_unary), at
// `start`.
Status parse_operand(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  if (!peek_none_group(c)) {
    const TokenTree* t = c.peek();
    if (!t) return c.error_expected("expression");
    if (t->is_punct('#')) {
      const TokenTree* bracket = c.peek_nth(1);
      if (bracket && bracket->is_group(Delimiter::Bracket)) {
        return parse_attributed(c, start, ctx, out);
      }
    }
    if (c.peek_punct("..")) {
      if (c.peek_punct("...")) return c.error_expected("expression");
      return parse_range_to(c, start, ctx, out);
    }
    if (peek_closure(c)) return parse_closure(c, start, ctx, out);
    if (t->is_ident("return")) return parse_jump(c, start, ctx, ExprKind::Return, out);
    if (t->is_ident("yield")) return parse_jump(c, start, ctx, ExprKind::Yield, out);
    if (t->is_ident("break")) return parse_jump(c, start, ctx, ExprKind::Break, out);
    if (t->is_ident("continue")) return parse_jump(c, start, ctx, ExprKind::Continue, out);
    if (t->is_ident("let")) return parse_let(c, start, ctx, out);
  }
  MORVEL_CHECK(parse_atom(c, start, ctx, out));
  return parse_postfix(c, start, out);
}

}  // namespace morvel::syntax::expr_parse
