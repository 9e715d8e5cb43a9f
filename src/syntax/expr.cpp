#include "syntax/expr.h"

#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/tree.h"
#include "syntax/ty.h"
#include "tokens/chars.h"
#include "tokens/str.h"

namespace morvel::syntax {
namespace {

using ExprKind = Expr::Kind;

// Binding power of the binary operators, loosest first.
enum Prec : int {
  kAssign = 1,  // `=` and compound assignment, right-associative
  kRange,       // `..` `..=`, not associative
  kOr,
  kAnd,
  kCompare,  // not associative
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,  // `as`
};

struct Ctx {
  // False in the condition of `if`/`while`, a `match` scrutinee and the
  // iterator of `for`, where `x {` is the expression and a block.
  bool allow_struct = true;
};

struct BinOp {
  tokens::Str text;
  int prec;  // 0: not an operator here, the expression ends before it
};

// Longer operators first, so that `<<=` is not taken for `<<` or `<`.
constexpr BinOp binops[] = {
    {"<<=", kAssign}, {">>=", kAssign}, {"...", 0},       {"..=", kRange}, {"==", kCompare},
    {"!=", kCompare}, {"<=", kCompare}, {">=", kCompare}, {"&&", kAnd},    {"||", kOr},
    {"+=", kAssign},  {"-=", kAssign},  {"*=", kAssign},  {"/=", kAssign}, {"%=", kAssign},
    {"^=", kAssign},  {"&=", kAssign},  {"|=", kAssign},  {"<<", kShift},  {">>", kShift},
    {"..", kRange},   {"=>", 0},        {"->", 0},        {"::", 0},       {"<", kCompare},
    {">", kCompare},  {"=", kAssign},   {"+", kSum},      {"-", kSum},     {"*", kProduct},
    {"/", kProduct},  {"%", kProduct},  {"^", kBitXor},   {"&", kBitAnd},
};

// The binary operator at the cursor, if one continues an expression there.
tokens::Opt<BinOp> peek_binop(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return {};
  if (t->is_ident("as")) return BinOp{"as", kCast};
  if (!t->is_punct()) return {};
  if (t->is_punct('|')) {
    if (c.peek_punct("||")) return BinOp{"||", kOr};
    if (c.peek_punct("|=")) return BinOp{"|=", kAssign};
    return BinOp{"|", kBitOr};
  }
  for (const BinOp& op : binops) {
    if (c.peek_punct(op.text)) {
      if (op.prec == 0) return {};
      return op;
    }
  }
  return {};
}

bool peek_dot(const Cursor& c) { return c.peek_punct(".") && !c.peek_punct(".."); }

// Keywords that can begin an expression.
bool is_expr_keyword(const TokenTree& t) {
  constexpr tokens::Str words[] = {
      "self",     "Self",  "super", "crate",  "true",   "false", "if",     "match",
      "loop",     "while", "for",   "unsafe", "async",  "move",  "return", "break",
      "continue", "yield", "let",   "const",  "static", "_",
  };
  for (tokens::Str w : words) {
    if (t.is_ident(w)) return true;
  }
  return false;
}

// Whether the next token can begin an expression: decides whether `return`,
// `break` and `yield` have a value and whether a range has an end.
bool can_begin_expr(const Cursor& c, Ctx ctx) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  switch (t->kind()) {
    case TokenTree::Kind::Literal:
      return true;
    case TokenTree::Kind::Group:
      return !t->is_group(Delimiter::Brace) || ctx.allow_struct;
    case TokenTree::Kind::Ident:
      return t->is_raw() || !is_keyword(t->text()) || is_expr_keyword(*t);
    case TokenTree::Kind::Punct:
      if (c.peek_punct("...")) return false;
      if (c.peek_punct("::") || c.peek_punct("..")) return true;
      if (c.peek_lifetime()) return true;
      return t->is_punct('-') || t->is_punct('!') || t->is_punct('*') || t->is_punct('&') ||
             (t->is_punct('|') && !c.peek_punct("|=")) || t->is_punct('<') || t->is_punct('#');
  }
  return false;
}

bool can_begin_range_end(const Cursor& c, Ctx ctx) {
  return !c.peek_punct("..") && can_begin_expr(c, ctx);
}

// A node keeps all of its tokens, so a chain that a loop builds (`a.b.c`,
// `1 + 2 + 3`, `- - x`) costs the square of its length to keep. Taller trees
// are refused: this bounds that work to a fraction of a second, and rustc
// itself gives up on far shorter nesting in an expression.
constexpr int max_height = 4096;

Error too_deep(const Cursor& c) { return Error::at(c.prev_span(), too_deep_message); }

// Completes a node: its tokens are everything from `start` to `c`.
Result<Expr> finish(Expr e, const Cursor& start, const Cursor& c) {
  e.tokens = start.tokens_until(c);
  int below = 0;
  for (const Expr& child : e.children) {
    if (child.height > below) below = child.height;
  }
  e.height = below + 1;
  if (e.height > max_height) return too_deep(c);
  return e;
}

Expr node(ExprKind kind) {
  Expr e;
  e.kind = kind;
  return e;
}

Result<Expr> parse_prec(Cursor& c, Ctx ctx, int min);
Result<Expr> parse_unary(Cursor& c, Ctx ctx);
Result<Expr> parse_operand(Cursor& c, Ctx ctx);
Result<Expr> parse_atom(Cursor& c, Ctx ctx);
Result<Expr> parse_postfix(Cursor& c, const Cursor& start, Expr e);

Result<Expr> parse_full(Cursor& c) { return parse_prec(c, Ctx{}, kAssign); }

// `{ ... }`, its contents kept as they are.
Result<Expr> parse_block(Cursor& c) {
  const Cursor start = c;
  MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
  return finish(node(ExprKind::Block), start, c);
}

// `kind` then a block: `unsafe {}`, `const {}`, `loop {}`, `async move {}`
// after the caller consumed the keywords.
Result<Expr> parse_with_block(Cursor& c, const Cursor& start, ExprKind kind) {
  Expr e = node(kind);
  MORVEL_TRY(Expr block, parse_block(c));
  e.children.push_back(tokens::move(block));
  return finish(tokens::move(e), start, c);
}

// Comma-separated expressions in a group, a trailing comma allowed. Sets
// `trailing` when the list ends with a comma.
Status parse_comma_list(Cursor& in, tokens::Vec<Expr>& out, bool* trailing = nullptr) {
  if (trailing) *trailing = false;
  while (!in.eof()) {
    MORVEL_TRY(Expr e, parse_full(in));
    out.push_back(tokens::move(e));
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
    if (trailing) *trailing = true;
  }
  return tokens::success();
}

// The parenthesised arguments at the cursor of a call or a method call,
// appended to `out`.
Status parse_call_args(Cursor& c, tokens::Vec<Expr>& out) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  return parse_comma_list(in, out);
}

// The braces of a struct literal: `{ a, b: 1, 0: x, ..base }`.
Status parse_struct_fields(Cursor& in, Expr& e) {
  while (!in.eof()) {
    MORVEL_CHECK(parse_outer_attributes(in));
    if (in.peek_punct("..") && !in.peek_punct("..=") && !in.peek_punct("...")) {
      in.next();
      in.next();
      // `S { a, .. }` without a base takes the remaining fields' defaults.
      if (!in.eof()) {
        MORVEL_TRY(Expr base, parse_full(in));
        e.children.push_back(tokens::move(base));
      }
      return in.expect_eof();
    }
    const Cursor member_start = in;
    const TokenTree* t = in.peek();
    bool index = false;
    if (t && t->is_literal()) {
      tokens::Opt<Lit> lit = classify_lit(*t);
      if (!lit || lit->kind != LitKind::Int || !lit->suffix.empty()) {
        return in.error_expected("identifier");
      }
      in.next();
      index = true;
    } else {
      MORVEL_CHECK(in.expect_ident());
    }
    if (peek_colon(in)) {
      in.next();
      MORVEL_TRY(Expr value, parse_full(in));
      e.children.push_back(tokens::move(value));
    } else if (index) {
      return in.error_expected("`:`");
    } else {
      MORVEL_TRY(Expr shorthand, finish(node(ExprKind::Path), member_start, in));
      e.children.push_back(tokens::move(shorthand));
    }
    if (in.eof()) break;
    MORVEL_CHECK(in.expect_punct(","));
  }
  return tokens::success();
}

Result<Expr> parse_struct(Cursor& c, const Cursor& start) {
  Expr e = node(ExprKind::Struct);
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Brace, "curly braces"));
  MORVEL_CHECK(parse_struct_fields(in, e));
  return finish(tokens::move(e), start, c);
}

// After a path: a macro invocation, a struct literal or the path itself.
Result<Expr> parse_path_tail(Cursor& c, const Cursor& start, Ctx ctx, bool qualified) {
  if (!qualified && c.peek_punct("!") && !c.peek_punct("!=")) {
    const TokenTree* g = c.peek_nth(1);
    if (g && g->is_group() && !g->is_group(Delimiter::None)) {
      c.next();
      c.next();
      return finish(node(ExprKind::Macro), start, c);
    }
  }
  if (ctx.allow_struct && c.peek() && c.peek()->is_group(Delimiter::Brace)) {
    return parse_struct(c, start);
  }
  return finish(node(ExprKind::Path), start, c);
}

// An invisible group: a fragment that `macro_rules!` captured. A group that
// holds exactly one literal (`$n:literal` with `-1` too) is a literal.
Result<Expr> parse_group(Cursor& c, const Cursor& start, Ctx ctx) {
  Cursor in = c;
  c.group(Delimiter::None, in);
  Expr inner;
  Cursor probe = in;
  if (auto lit = parse_lit(probe); lit && probe.eof()) {
    inner.kind = ExprKind::Lit;
    inner.tokens = lit->tokens;
    inner.lit = tokens::move(*lit);
  } else {
    MORVEL_TRY(inner, parse_full(in));
    MORVEL_CHECK(in.expect_eof());
  }
  const bool path = inner.kind == ExprKind::Path;
  Expr e = node(ExprKind::Group);
  e.children.push_back(tokens::move(inner));
  // `$p { field: 1 }` with a `$p:path`.
  if (path && ctx.allow_struct && c.peek() && c.peek()->is_group(Delimiter::Brace)) {
    return parse_struct(c, start);
  }
  return finish(tokens::move(e), start, c);
}

Result<Expr> parse_paren_or_tuple(Cursor& c, const Cursor& start) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  Expr e = node(ExprKind::Tuple);
  bool trailing = false;
  MORVEL_CHECK(parse_comma_list(in, e.children, &trailing));
  if (e.children.size() == 1 && !trailing) e.kind = ExprKind::Paren;
  return finish(tokens::move(e), start, c);
}

Result<Expr> parse_array(Cursor& c, const Cursor& start) {
  Cursor in = c;
  c.group(Delimiter::Bracket, in);
  Expr e = node(ExprKind::Array);
  if (!in.eof()) {
    MORVEL_TRY(Expr first, parse_full(in));
    e.children.push_back(tokens::move(first));
    if (in.peek_punct(";")) {
      in.next();
      e.kind = ExprKind::Repeat;
      MORVEL_TRY(Expr len, parse_full(in));
      e.children.push_back(tokens::move(len));
      MORVEL_CHECK(in.expect_eof());
    } else if (!in.eof()) {
      MORVEL_CHECK(in.expect_punct(","));
      MORVEL_CHECK(parse_comma_list(in, e.children));
    }
  }
  return finish(tokens::move(e), start, c);
}

Result<Expr> parse_if(Cursor& c) {
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  c.next();  // `if`
  Expr e = node(ExprKind::If);
  MORVEL_TRY(Expr cond, parse_prec(c, Ctx{false}, kAssign));
  e.children.push_back(tokens::move(cond));
  MORVEL_TRY(Expr then, parse_block(c));
  e.children.push_back(tokens::move(then));
  if (c.eat_keyword("else")) {
    if (c.peek_keyword("if")) {
      MORVEL_TRY(Expr other, parse_if(c));
      e.children.push_back(tokens::move(other));
    } else {
      if (!c.peek() || !c.peek()->is_group(Delimiter::Brace)) {
        return c.error_expected("`{` or `if` after `else`");
      }
      MORVEL_TRY(Expr other, parse_block(c));
      e.children.push_back(tokens::move(other));
    }
  }
  return finish(tokens::move(e), start, c);
}

// The arms of a `match`: `attrs pattern (if guard)? => body ,`.
Status parse_arms(Cursor& in, Expr& e) {
  MORVEL_CHECK(parse_inner_attributes(in));
  while (!in.eof()) {
    MORVEL_CHECK(parse_outer_attributes(in));
    MORVEL_CHECK(parse_pat_multi(in));
    if (in.eat_keyword("if")) {
      MORVEL_TRY(Expr guard, parse_full(in));
      e.children.push_back(tokens::move(guard));
    }
    MORVEL_CHECK(in.expect_punct("=>"));
    MORVEL_TRY(Expr body, parse_expr_stmt(in));
    const bool block_like = is_block_like(body);
    e.children.push_back(tokens::move(body));
    if (in.eof()) break;
    if (block_like) {
      in.eat_punct(",");
    } else {
      MORVEL_CHECK(in.expect_punct(","));
    }
  }
  return tokens::success();
}

Result<Expr> parse_match(Cursor& c, const Cursor& start) {
  c.next();  // `match`
  Expr e = node(ExprKind::Match);
  MORVEL_TRY(Expr scrutinee, parse_prec(c, Ctx{false}, kAssign));
  e.children.push_back(tokens::move(scrutinee));
  MORVEL_TRY(Cursor in, c.expect_group(Delimiter::Brace, "curly braces"));
  MORVEL_CHECK(parse_arms(in, e));
  return finish(tokens::move(e), start, c);
}

// `loop`, `while`, `for` and blocks, after an optional label from `start`.
Result<Expr> parse_loop_or_block(Cursor& c, const Cursor& start) {
  if (c.eat_keyword("loop")) return parse_with_block(c, start, ExprKind::Loop);
  if (c.eat_keyword("while")) {
    Expr e = node(ExprKind::While);
    MORVEL_TRY(Expr cond, parse_prec(c, Ctx{false}, kAssign));
    e.children.push_back(tokens::move(cond));
    MORVEL_TRY(Expr body, parse_block(c));
    e.children.push_back(tokens::move(body));
    return finish(tokens::move(e), start, c);
  }
  if (c.eat_keyword("for")) {
    Expr e = node(ExprKind::For);
    MORVEL_CHECK(parse_pat_multi(c));
    MORVEL_CHECK(c.expect_keyword("in"));
    MORVEL_TRY(Expr iter, parse_prec(c, Ctx{false}, kAssign));
    e.children.push_back(tokens::move(iter));
    MORVEL_TRY(Expr body, parse_block(c));
    e.children.push_back(tokens::move(body));
    return finish(tokens::move(e), start, c);
  }
  if (c.peek() && c.peek()->is_group(Delimiter::Brace)) {
    c.next();
    return finish(node(ExprKind::Block), start, c);
  }
  return c.error_expected("`while`, `for`, `loop` or `{` after a label");
}

Result<Expr> parse_atom(Cursor& c, Ctx ctx) {
  // Checked here too: parse_expr_stmt enters here, not through parse_unary.
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  if (peek_none_group(c)) return parse_group(c, start, ctx);
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("expression");
  if (t->is_literal() || t->is_ident("true") || t->is_ident("false")) {
    Expr e = node(ExprKind::Lit);
    e.lit = classify_lit(c.next());
    return finish(tokens::move(e), start, c);
  }
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(c, start);
  if (t->is_group(Delimiter::Bracket)) return parse_array(c, start);
  if (t->is_group(Delimiter::Brace)) return parse_block(c);
  if (c.peek_lifetime()) {
    TokenStream label;
    MORVEL_CHECK(c.expect_lifetime(label));
    if (!peek_colon(c)) return c.error_expected("`:` after a label");
    c.next();
    return parse_loop_or_block(c, start);
  }
  if (t->is_ident("if")) return parse_if(c);
  if (t->is_ident("match")) return parse_match(c, start);
  if (t->is_ident("loop") || t->is_ident("while") || t->is_ident("for")) {
    return parse_loop_or_block(c, start);
  }
  if (t->is_ident("unsafe")) {
    c.next();
    return parse_with_block(c, start, ExprKind::Unsafe);
  }
  if (t->is_ident("async")) {
    c.next();
    c.eat_keyword("move");
    return parse_with_block(c, start, ExprKind::Async);
  }
  if (t->is_ident("const")) {
    c.next();
    return parse_with_block(c, start, ExprKind::Const);
  }
  if (t->is_ident("_")) {
    c.next();
    return finish(node(ExprKind::Infer), start, c);
  }
  if (t->is_punct('<')) {
    MORVEL_CHECK(skip_qualified_path(c, PathStyle::Expr));
    return parse_path_tail(c, start, ctx, true);
  }
  if (peek_path_start(c)) {
    MORVEL_CHECK(skip_path(c, PathStyle::Expr));
    return parse_path_tail(c, start, ctx, false);
  }
  if (t->is_ident("try")) {
    // `try!(e)` of 2015-edition code, where `try` is no keyword yet.
    const TokenTree* bang = c.peek_nth(1);
    const TokenTree* args = c.peek_nth(2);
    if (bang && bang->is_punct('!') && args && args->is_group() &&
        !args->is_group(Delimiter::None)) {
      c.next();
      return parse_path_tail(c, start, ctx, false);
    }
  }
  return c.error_expected("expression");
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

// Method calls, fields, `.await`, `?`, calls and indexing after `e`.
Result<Expr> parse_postfix(Cursor& c, const Cursor& start, Expr e) {
  for (;;) {
    Expr next;
    if (c.peek_punct("?")) {
      next.kind = ExprKind::Try;
      next.op.push(c.next());
    } else if (peek_dot(c)) {
      const Cursor before_dot = c;
      const TokenTree& dot = c.next();
      const TokenTree* member = c.peek();
      tokens::Str first, second;
      if (member && member->is_ident("await")) {
        next.kind = ExprKind::Await;
        next.op.push(dot);
        next.op.push(c.next());
      } else if (member && member->is_literal() && split_float_field(*member, first, second)) {
        // The inner field `e.0`, written with a literal of its own, and the
        // outer `.1` whose tokens are the real ones.
        const TokenTree& lit = c.next();
        Expr inner = node(ExprKind::Field);
        inner.tokens = start.tokens_until(before_dot);
        inner.tokens.push(dot);
        inner.tokens.push(TokenTree::literal(first, lit.span()));
        inner.op.push(dot);
        inner.op.push(TokenTree::literal(first, lit.span()));
        inner.children.push_back(tokens::move(e));
        inner.height = inner.children[0].height + 1;
        if (inner.height > max_height) return too_deep(c);
        e = tokens::move(inner);
        next.kind = ExprKind::Field;
        next.op.push(TokenTree::punct('.', Spacing::Alone, lit.span()));
        next.op.push(TokenTree::literal(second, lit.span()));
      } else if (member && member->is_literal() && is_tuple_index(*member)) {
        next.kind = ExprKind::Field;
        next.op.push(dot);
        next.op.push(c.next());
      } else if (member && member->is_ident() &&
                 (member->is_raw() || !is_keyword(member->text()))) {
        next.op.push(dot);
        next.op.push(c.next());
        if (c.peek_punct("::")) {
          MORVEL_TRY(GenericArgs args, parse_generic_args(c, true));
          next.op.append(args.tokens);
          if (!c.peek() || !c.peek()->is_group(Delimiter::Parenthesis)) {
            return c.error_expected("`(`");
          }
        }
        if (c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
          next.kind = ExprKind::MethodCall;
          next.children.push_back(tokens::move(e));
          MORVEL_CHECK(parse_call_args(c, next.children));
          MORVEL_TRY(e, finish(tokens::move(next), start, c));
          continue;
        }
        next.kind = ExprKind::Field;
      } else {
        return c.error_expected("identifier or integer after `.`");
      }
    } else if (c.peek() && c.peek()->is_group(Delimiter::Parenthesis)) {
      next.kind = ExprKind::Call;
      next.children.push_back(tokens::move(e));
      MORVEL_CHECK(parse_call_args(c, next.children));
      MORVEL_TRY(e, finish(tokens::move(next), start, c));
      continue;
    } else if (c.peek() && c.peek()->is_group(Delimiter::Bracket)) {
      next.kind = ExprKind::Index;
      next.children.push_back(tokens::move(e));
      Cursor in = c;
      c.group(Delimiter::Bracket, in);
      MORVEL_TRY(Expr index, parse_full(in));
      MORVEL_CHECK(in.expect_eof());
      next.children.push_back(tokens::move(index));
      MORVEL_TRY(e, finish(tokens::move(next), start, c));
      continue;
    } else {
      return e;
    }
    next.children.push_back(tokens::move(e));
    MORVEL_TRY(e, finish(tokens::move(next), start, c));
  }
}

bool peek_closure(const Cursor& c) {
  size_t i = 0;
  const TokenTree* t = c.peek();
  if (t && t->is_ident("for")) {
    const TokenTree* lt = c.peek_nth(1);
    return lt && lt->is_punct('<');
  }
  for (tokens::Str word : {"static", "async", "move"}) {
    t = c.peek_nth(i);
    if (t && t->is_ident(word)) ++i;
  }
  t = c.peek_nth(i);
  return t && t->is_punct('|') && !(i == 0 && c.peek_punct("|="));
}

// `for<'a> static async move |params| body`, the qualifiers optional.
Result<Expr> parse_closure(Cursor& c, const Cursor& start, Ctx ctx) {
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
  c.eat_keyword("static");
  c.eat_keyword("async");
  c.eat_keyword("move");
  if (!c.eat_punct("||")) {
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
  }
  Expr e = node(ExprKind::Closure);
  if (c.eat_punct("->")) {
    MORVEL_CHECK(skip_type(c));
    MORVEL_TRY(Expr body, parse_block(c));
    e.children.push_back(tokens::move(body));
  } else {
    MORVEL_TRY(Expr body, parse_prec(c, ctx, kAssign));
    e.children.push_back(tokens::move(body));
  }
  return finish(tokens::move(e), start, c);
}

// `..end`, `..=end` and `..` in operand position.
Result<Expr> parse_range_to(Cursor& c, const Cursor& start, Ctx ctx) {
  Expr e = node(ExprKind::Range);
  const bool inclusive = c.peek_punct("..=");
  const Span op_span = c.span();
  for (int i = inclusive ? 3 : 2; i > 0; --i) e.op.push(c.next());
  if (can_begin_range_end(c, ctx)) {
    MORVEL_TRY(Expr end, parse_prec(c, ctx, kOr));
    e.children.push_back(tokens::move(end));
  } else if (inclusive) {
    return Error::at(op_span, "inclusive range with no end");
  }
  return finish(tokens::move(e), start, c);
}

// `return`, `yield` and `break` with an optional value; `break` and
// `continue` with an optional label.
Result<Expr> parse_jump(Cursor& c, const Cursor& start, Ctx ctx, ExprKind kind) {
  c.next();
  Expr e = node(kind);
  if ((kind == ExprKind::Break || kind == ExprKind::Continue) && c.peek_lifetime()) {
    TokenStream label;
    MORVEL_CHECK(c.expect_lifetime(label));
  }
  if (kind != ExprKind::Continue && can_begin_expr(c, ctx)) {
    MORVEL_TRY(Expr value, parse_prec(c, ctx, kAssign));
    e.children.push_back(tokens::move(value));
  }
  return finish(tokens::move(e), start, c);
}

// An operand of the unary operators, after them (see parse_unary).
Result<Expr> parse_operand(Cursor& c, Ctx ctx) {
  const Cursor start = c;
  if (peek_none_group(c)) {
    MORVEL_TRY(Expr group, parse_atom(c, ctx));
    return parse_postfix(c, start, tokens::move(group));
  }
  const TokenTree* t = c.peek();
  if (!t) return c.error_expected("expression");
  if (t->is_punct('#')) {
    const TokenTree* bracket = c.peek_nth(1);
    if (bracket && bracket->is_group(Delimiter::Bracket)) {
      MORVEL_CHECK(parse_outer_attributes(c));
      MORVEL_TRY(Expr e, parse_unary(c, ctx));
      e.tokens = start.tokens_until(c);
      return e;
    }
  }
  if (c.peek_punct("..")) {
    if (c.peek_punct("...")) return c.error_expected("expression");
    return parse_range_to(c, start, ctx);
  }
  if (peek_closure(c)) return parse_closure(c, start, ctx);
  if (t->is_ident("return")) return parse_jump(c, start, ctx, ExprKind::Return);
  if (t->is_ident("yield")) return parse_jump(c, start, ctx, ExprKind::Yield);
  if (t->is_ident("break")) return parse_jump(c, start, ctx, ExprKind::Break);
  if (t->is_ident("continue")) return parse_jump(c, start, ctx, ExprKind::Continue);
  if (t->is_ident("let")) {
    c.next();
    Expr e = node(ExprKind::Let);
    MORVEL_CHECK(parse_pat_multi(c));
    if (!c.peek_punct("=") || c.peek_punct("==") || c.peek_punct("=>")) {
      return c.error_expected("`=`");
    }
    c.next();
    // `let p = a && b` is `(let p = a) && b`.
    MORVEL_TRY(Expr scrutinee, parse_prec(c, ctx, kCompare));
    e.children.push_back(tokens::move(scrutinee));
    return finish(tokens::move(e), start, c);
  }
  MORVEL_TRY(Expr atom, parse_atom(c, ctx));
  return parse_postfix(c, start, tokens::move(atom));
}

// One of `-`, `!`, `*`, `&`, `&mut`, `&raw const` and `&raw mut` before an
// operand, where it begins.
struct Prefix {
  ExprKind kind;
  TokenStream op;
  Cursor start;
};

// The unary operator at the cursor, consumed into `out`; false (nothing
// consumed) when none is next.
bool eat_prefix(Cursor& c, Prefix& out) {
  const TokenTree* t = c.peek();
  if (!t || peek_none_group(c)) return false;
  if ((t->is_punct('-') && !c.peek_punct("->")) || (t->is_punct('!') && !c.peek_punct("!=")) ||
      (t->is_punct('*') && !c.peek_punct("*="))) {
    out.kind = ExprKind::Unary;
    out.op.push(c.next());
    return true;
  }
  if (!t->is_punct('&') || c.peek_punct("&=")) return false;
  out.kind = ExprKind::Reference;
  out.op.push(c.next());
  const TokenTree* raw = c.peek();
  const TokenTree* after = c.peek_nth(1);
  if (raw && raw->is_ident("raw") && after &&
      (after->is_ident("const") || after->is_ident("mut"))) {
    out.kind = ExprKind::RawAddr;
    out.op.push(c.next());
    out.op.push(c.next());
  } else if (c.peek_keyword("mut")) {
    out.op.push(c.next());
  }
  return true;
}

// Unary operators are read by a loop (`- - !x` takes no frame per operator),
// then wrapped around their operand from the innermost out.
Result<Expr> parse_unary(Cursor& c, Ctx ctx) {
  if (c.too_deep()) return c.error_too_deep();
  tokens::Vec<Prefix> prefixes;
  for (;;) {
    Prefix p{ExprKind::Unary, {}, c};
    if (!eat_prefix(c, p)) break;
    if (prefixes.size() >= size_t{max_height}) return too_deep(c);
    prefixes.push_back(tokens::move(p));
  }
  MORVEL_TRY(Expr e, parse_operand(c, ctx));
  while (!prefixes.empty()) {
    Prefix& p = prefixes.back();
    Expr outer = node(p.kind);
    outer.op = tokens::move(p.op);
    outer.children.push_back(tokens::move(e));
    MORVEL_TRY(e, finish(tokens::move(outer), p.start, c));
    prefixes.pop_back();
  }
  return e;
}

bool is_compare(const Expr& e) {
  if (e.kind != ExprKind::Binary || e.op.empty()) return false;
  const TokenTree& t = e.op[0];
  if (t.is_punct('<') || t.is_punct('>')) return e.op.size() == 1 || e.op[1].is_punct('=');
  return e.op.size() == 2 && e.op[1].is_punct('=') && (t.is_punct('=') || t.is_punct('!'));
}

// Precedence climbing: extends `lhs` (which began at `start`) with every
// operator that binds at least as tightly as `min`.
Result<Expr> climb(Cursor& c, const Cursor& start, Ctx ctx, Expr lhs, int min) {
  if (c.too_deep()) return c.error_too_deep();
  for (;;) {
    // Nothing goes on after a range, not even an assignment: `a.. == b`
    // and `a..b = c` are no expressions.
    if (lhs.kind == ExprKind::Range) return lhs;
    tokens::Opt<BinOp> op = peek_binop(c);
    if (!op || op->prec < min) return lhs;
    Expr e;
    if (op->prec == kCast) {
      e.kind = ExprKind::Cast;
      e.op.push(c.next());
      MORVEL_CHECK(skip_type(c, false));
      e.children.push_back(tokens::move(lhs));
    } else if (op->prec == kRange) {
      e.kind = ExprKind::Range;
      e.has_start = true;
      const Span op_span = c.span();
      for (size_t i = 0; i < op->text.size(); ++i) e.op.push(c.next());
      e.children.push_back(tokens::move(lhs));
      if (can_begin_range_end(c, ctx)) {
        MORVEL_TRY(Expr end, parse_prec(c, ctx, kOr));
        e.children.push_back(tokens::move(end));
      } else if (op->text == "..=") {
        return Error::at(op_span, "inclusive range with no end");
      }
    } else {
      if (op->prec == kCompare && is_compare(lhs)) {
        return Error::at(c.span(), "comparison operators cannot be chained");
      }
      e.kind = ExprKind::Binary;
      for (size_t i = 0; i < op->text.size(); ++i) e.op.push(c.next());
      const Cursor rhs_start = c;
      MORVEL_TRY(Expr rhs, parse_unary(c, ctx));
      MORVEL_TRY(rhs, climb(c, rhs_start, ctx, tokens::move(rhs),
                            op->prec == kAssign ? kAssign : op->prec + 1));
      e.children.push_back(tokens::move(lhs));
      e.children.push_back(tokens::move(rhs));
    }
    MORVEL_TRY(lhs, finish(tokens::move(e), start, c));
  }
}

Result<Expr> parse_prec(Cursor& c, Ctx ctx, int min) {
  const Cursor start = c;
  MORVEL_TRY(Expr lhs, parse_unary(c, ctx));
  return climb(c, start, ctx, tokens::move(lhs), min);
}

// Whether the expression at the cursor ends with a block in statement
// position.
bool peek_block_like(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || peek_none_group(c)) return false;
  if (t->is_group(Delimiter::Brace)) return true;
  if (c.peek_lifetime()) return true;
  if (t->is_ident("if") || t->is_ident("match") || t->is_ident("loop") || t->is_ident("while")) {
    return true;
  }
  const TokenTree* after = c.peek_nth(1);
  if (t->is_ident("for")) return !(after && after->is_punct('<'));
  if (t->is_ident("unsafe") || t->is_ident("const"))
    return after && after->is_group(Delimiter::Brace);
  return false;
}

}  // namespace

namespace {

// The expression inside any invisible groups around `e`.
const Expr* inside_groups(const Expr* e) {
  while (e->kind == ExprKind::Group && e->children.size() == 1) e = &e->children[0];
  return e;
}

}  // namespace

const Lit* Expr::as_lit() const {
  const Expr* e = inside_groups(this);
  return e->kind == ExprKind::Lit && e->lit ? &*e->lit : nullptr;
}

Result<Expr> parse_expr(Cursor& c) { return parse_full(c); }

Result<Expr> parse_expr_no_struct(Cursor& c) { return parse_prec(c, Ctx{false}, kAssign); }

Result<Expr> parse_expr_stmt(Cursor& c) {
  if (!peek_block_like(c)) return parse_full(c);
  const Cursor start = c;
  MORVEL_TRY(Expr e, parse_atom(c, Ctx{}));
  // `match x {}.unwrap()` goes on as a method call; `{} - 1` does not.
  if (!peek_dot(c) && !c.peek_punct("?")) return e;
  MORVEL_TRY(e, parse_postfix(c, start, tokens::move(e)));
  return climb(c, start, Ctx{}, tokens::move(e), kAssign);
}

bool is_block_like(const Expr& outer) {
  const Expr& expr = *inside_groups(&outer);
  switch (expr.kind) {
    case ExprKind::Block:
    case ExprKind::Unsafe:
    case ExprKind::Const:
    case ExprKind::If:
    case ExprKind::Match:
    case ExprKind::Loop:
    case ExprKind::While:
    case ExprKind::For:
      return true;

    default:
      return false;
  }
}

void print(const Expr& expr, TokenStream& out) { out.append(expr.tokens); }

Expr::Expr() = default;
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;

Expr::~Expr() { drop_children<Expr, &Expr::children>(*this); }

}  // namespace morvel::syntax
