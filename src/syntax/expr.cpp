// The expression parser's operators: unary prefixes, precedence climbing over
// the binary operators, casts and ranges, statement position, and the entry
// points (its parts: see expr_parse.h).

#include "syntax/expr.h"

#include "syntax/expr_parse.h"
#include "syntax/tree.h"
#include "syntax/ty.h"

namespace morvel::syntax {
namespace expr_parse {
namespace {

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

}  // namespace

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

Error too_deep(const Cursor& c) { return Error::at(c.prev_span(), too_deep_message); }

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

namespace {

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

}  // namespace

// An operand and the unary operators before it, at `start` (where `c`
// stands: the caller's copy, so that a level takes no other).
Status parse_unary(Cursor& c, const Cursor& start, Ctx ctx, Expr& out) {
  if (c.too_deep()) return c.error_too_deep();
  if (may_be_prefix(c)) return parse_prefixed(c, ctx, out);
  return parse_operand(c, start, ctx, out);
}

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace expr_parse

namespace {

using ExprKind = Expr::Kind;

Status parse_no_struct(Cursor& c, Expr& out) {
  return expr_parse::parse_prec(c, expr_parse::Ctx{false}, expr_parse::kAssign, out);
}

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

Result<Expr> parse_expr(Cursor& c) { return parsed<Expr>(c, expr_parse::parse_full); }

Result<Expr> parse_expr_no_struct(Cursor& c) { return parsed<Expr>(c, parse_no_struct); }

Result<Expr> parse_expr_stmt(Cursor& c) { return parsed<Expr>(c, expr_parse::parse_stmt); }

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
