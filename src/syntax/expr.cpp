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

// The recursive parsers below build their node in `out`, a node in place in
// its parent (or the caller's), and return only a Status: a node by value
// per level, and every branch's locals in one frame, took 5 KiB of stack a
// level of parentheses. Branches that a level of nesting passes through are
// functions of their own (MORVEL_NOINLINE), so only the branch a level takes
// is on the stack.

// Completes a node in place: its tokens are everything from `start` to `c`.
Status finish(Expr& e, const Cursor& start, const Cursor& c) {
  e.tokens = start.tokens_until(c);
  int below = 0;
  for (const Expr& child : e.children) {
    if (child.height > below) below = child.height;
  }
  e.height = below + 1;
  if (e.height > max_height) return too_deep(c);
  return tokens::success();
}

// A new, empty child of `e`, to parse into.
MORVEL_NOINLINE Expr& add_child(Expr& e) { return e.children.emplace_back(); }

// Makes `e` the first child of a new node of `kind`.
MORVEL_NOINLINE void wrap(Expr& e, ExprKind kind) {
  Expr outer;
  outer.kind = kind;
  outer.children.push_back(tokens::move(e));
  e = tokens::move(outer);
}

// The same, the new node's operator being `op`. Not a default argument: a
// call on a recursive path would keep the empty stream in its frame.
MORVEL_NOINLINE void wrap(Expr& e, ExprKind kind, TokenStream op) {
  wrap(e, kind);
  e.op = tokens::move(op);
}

// Makes `e` an empty node again.
MORVEL_NOINLINE void reset(Expr& e) { e = Expr(); }

Status parse_prec(Cursor& c, Ctx ctx, int min, Expr& out);
Status parse_unary(Cursor& c, const Cursor& start, Ctx ctx, Expr& out);
Status parse_atom(Cursor& c, const Cursor& start, Ctx ctx, Expr& out);
Status parse_postfix(Cursor& c, const Cursor& start, Expr& e);
Status climb(Cursor& c, const Cursor& start, Ctx ctx, Expr& lhs, int min);
Status parse_stmt(Cursor& c, Expr& out);

Status parse_full(Cursor& c, Expr& out) { return parse_prec(c, Ctx{}, kAssign, out); }

// `{ ... }`, its contents kept as they are.
MORVEL_NOINLINE Status parse_block(Cursor& c, Expr& out) {
  const Cursor start = c;
  MORVEL_CHECK(c.expect_group(Delimiter::Brace, "curly braces"));
  out.kind = ExprKind::Block;
  return finish(out, start, c);
}

// `kind` then a block: `unsafe {}`, `const {}`, `loop {}`, `async move {}`
// after the caller consumed the keywords.
MORVEL_NOINLINE Status parse_with_block(Cursor& c, const Cursor& start, ExprKind kind, Expr& out) {
  out.kind = kind;
  MORVEL_CHECK(parse_block(c, add_child(out)));
  return finish(out, start, c);
}

// Comma-separated expressions in a group, a trailing comma allowed, each
// appended to `out` as a child. Sets `trailing` when the list ends with a
// comma.
Status parse_comma_list(Cursor& in, Expr& out, bool* trailing = nullptr) {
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

// The parenthesised arguments at the cursor of a call or a method call,
// appended to the children of `out`.
Status parse_call_args(Cursor& c, Expr& out) {
  Cursor in = c;
  c.group(Delimiter::Parenthesis, in);
  return parse_comma_list(in, out);
}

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

// `for<'a> static async move |params|`, the qualifiers optional.
MORVEL_NOINLINE Status parse_closure_head(Cursor& c) {
  if (c.peek_keyword("for")) MORVEL_CHECK(parse_bound_lifetimes(c));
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

// The unary operators at the cursor, read by a loop (`- - !x` takes no frame
// per operator), into `prefixes`.
MORVEL_NOINLINE Status eat_prefixes(Cursor& c, tokens::Vec<Prefix>& prefixes) {
  for (;;) {
    Prefix p{ExprKind::Unary, {}, c};
    if (!eat_prefix(c, p)) return tokens::success();
    if (prefixes.size() >= size_t{max_height}) return too_deep(c);
    prefixes.push_back(tokens::move(p));
  }
}

// Wraps the operators around their operand `e`, from the innermost out.
MORVEL_NOINLINE Status wrap_prefixes(const Cursor& c, tokens::Vec<Prefix>& prefixes, Expr& e) {
  while (!prefixes.empty()) {
    Prefix& p = prefixes.back();
    wrap(e, p.kind, tokens::move(p.op));
    MORVEL_CHECK(finish(e, p.start, c));
    prefixes.pop_back();
  }
  return tokens::success();
}

// Unary operators and their operand.
MORVEL_NOINLINE Status parse_prefixed(Cursor& c, Ctx ctx, Expr& out) {
  tokens::Vec<Prefix> prefixes;
  MORVEL_CHECK(eat_prefixes(c, prefixes));
  const Cursor start = c;
  MORVEL_CHECK(parse_operand(c, start, ctx, out));
  return wrap_prefixes(c, prefixes, out);
}

// Whether a unary operator may be next (eat_prefix tells).
bool may_be_prefix(const Cursor& c) {
  const TokenTree* t = c.peek();
  return t && (t->is_punct('-') || t->is_punct('!') || t->is_punct('*') || t->is_punct('&'));
}

// An operand and the unary operators before it, at `start` (where `c`
// stands: the caller's copy, so that a level takes no other).
Status parse_unary(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  if (c.too_deep()) return c.error_too_deep();
  if (may_be_prefix(c)) return parse_prefixed(c, ctx, out);
  return parse_operand(c, start, ctx, out);
}

bool is_compare(const Expr& e) {
  if (e.kind != ExprKind::Binary || e.op.empty()) return false;
  const TokenTree& t = e.op[0];
  if (t.is_punct('<') || t.is_punct('>')) return e.op.size() == 1 || e.op[1].is_punct('=');
  return e.op.size() == 2 && e.op[1].is_punct('=') && (t.is_punct('=') || t.is_punct('!'));
}

// `lhs as T`.
MORVEL_NOINLINE Status climb_cast(Cursor& c, Expr& lhs) {
  TokenStream op;
  op.push(c.next());
  wrap(lhs, ExprKind::Cast, tokens::move(op));
  return skip_type(c, false);
}

// `lhs..end`, `lhs..=end` and `lhs..`, the operator `op` at the cursor.
MORVEL_NOINLINE Status climb_range(Cursor& c, Ctx ctx, Expr& lhs, tokens::Str op) {
  const Span op_span = c.span();
  TokenStream op_tokens;
  for (size_t i = 0; i < op.size(); ++i) op_tokens.push(c.next());
  wrap(lhs, ExprKind::Range, tokens::move(op_tokens));
  lhs.has_start = true;
  if (can_begin_range_end(c, ctx)) return parse_prec(c, ctx, kOr, add_child(lhs));
  if (op == "..=") return Error::at(op_span, "inclusive range with no end");
  return tokens::success();
}

// `lhs op rhs`, the operator `op` at the cursor.
MORVEL_NOINLINE Status climb_binary(Cursor& c, Ctx ctx, Expr& lhs, BinOp op) {
  if (op.prec == kCompare && is_compare(lhs)) {
    return Error::at(c.span(), "comparison operators cannot be chained");
  }
  TokenStream op_tokens;
  for (size_t i = 0; i < op.text.size(); ++i) op_tokens.push(c.next());
  wrap(lhs, ExprKind::Binary, tokens::move(op_tokens));
  const Cursor rhs_start = c;
  Expr& rhs = add_child(lhs);
  MORVEL_CHECK(parse_unary(c, rhs_start, ctx, rhs));
  return climb(c, rhs_start, ctx, rhs, op.prec == kAssign ? kAssign : op.prec + 1);
}

// Precedence climbing: extends `lhs` (which began at `start`) with every
// operator that binds at least as tightly as `min`.
Status climb(Cursor& c, const Cursor& start, Ctx ctx, Expr& lhs, int min) {
  if (c.too_deep()) return c.error_too_deep();
  for (;;) {
    // Nothing goes on after a range, not even an assignment: `a.. == b`
    // and `a..b = c` are no expressions.
    if (lhs.kind == ExprKind::Range) return tokens::success();
    tokens::Opt<BinOp> op = peek_binop(c);
    if (!op || op->prec < min) return tokens::success();
    if (op->prec == kCast) {
      MORVEL_CHECK(climb_cast(c, lhs));
    } else if (op->prec == kRange) {
      MORVEL_CHECK(climb_range(c, ctx, lhs, op->text));
    } else {
      MORVEL_CHECK(climb_binary(c, ctx, lhs, *op));
    }
    MORVEL_CHECK(finish(lhs, start, c));
  }
}

Status parse_prec(Cursor& c, Ctx ctx, int min, Expr& out) {
  // parse_unary's steps, here to save its frame on every level.
  if (c.too_deep()) return c.error_too_deep();
  const Cursor start = c;
  if (may_be_prefix(c)) {
    MORVEL_CHECK(parse_prefixed(c, ctx, out));
  } else {
    MORVEL_CHECK(parse_operand(c, start, ctx, out));
  }
  return climb(c, start, ctx, out, min);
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

// An expression in statement position (see parse_expr_stmt).
Status parse_stmt(Cursor& c, Expr& out) {
  if (!peek_block_like(c)) return parse_full(c, out);
  const Cursor start = c;
  MORVEL_CHECK(parse_atom(c, start, Ctx{}, out));
  // `match x {}.unwrap()` goes on as a method call; `{} - 1` does not.
  if (!peek_dot(c) && !c.peek_punct("?")) return tokens::success();
  MORVEL_CHECK(parse_postfix(c, start, out));
  return climb(c, start, Ctx{}, out, kAssign);
}

Status parse_no_struct(Cursor& c, Expr& out) { return parse_prec(c, Ctx{false}, kAssign, out); }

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

Result<Expr> parse_expr(Cursor& c) { return parsed<Expr>(c, parse_full); }

Result<Expr> parse_expr_no_struct(Cursor& c) { return parsed<Expr>(c, parse_no_struct); }

Result<Expr> parse_expr_stmt(Cursor& c) { return parsed<Expr>(c, parse_stmt); }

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
