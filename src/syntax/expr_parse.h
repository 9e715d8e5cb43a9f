// The expression parser's parts, private to its three files: expr.cpp
// (operators, precedence climbing, statement position and the entry points),
// expr_atom.cpp (the atoms: literals, paths, groups, blocks, control flow,
// struct literals) and expr_operand.cpp (the forms only an operand takes,
// and the postfix operators after an atom).
//
// The recursive parsers build their node in `out`, a node in place in its
// parent (or the caller's), and return only a Status: a node by value per
// level, and every branch's locals in one frame, took 5 KiB of stack a level
// of parentheses. Branches that a level of nesting passes through are
// functions of their own (MORVEL_NOINLINE), so only the branch a level takes
// is on the stack.
#pragma once

#include "syntax/expr.h"

namespace morvel::syntax::expr_parse {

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

// A node keeps all of its tokens, so a chain that a loop builds (`a.b.c`,
// `1 + 2 + 3`, `- - x`) costs the square of its length to keep. Taller trees
// are refused: this bounds that work to a fraction of a second, and rustc
// itself gives up on far shorter nesting in an expression.
constexpr int max_height = 4096;

Error too_deep(const Cursor& c);

// Completes a node in place: its tokens are everything from `start` to `c`.
Status finish(Expr& e, const Cursor& start, const Cursor& c);
// A new, empty child of `e`, to parse into.
MORVEL_NOINLINE Expr& add_child(Expr& e);
// Makes `e` the first child of a new node of `kind`.
MORVEL_NOINLINE void wrap(Expr& e, ExprKind kind);
// The same, the new node's operator being `op`. Not a default argument: a
// call on a recursive path would keep the empty stream in its frame.
MORVEL_NOINLINE void wrap(Expr& e, ExprKind kind, TokenStream op);
// Makes `e` an empty node again.
MORVEL_NOINLINE void reset(Expr& e);

// Whether the next token can begin an expression: decides whether `return`,
// `break` and `yield` have a value and whether a range has an end.
bool can_begin_expr(const Cursor& c, Ctx ctx);
inline bool can_begin_range_end(const Cursor& c, Ctx ctx) {
  return !c.peek_punct("..") && can_begin_expr(c, ctx);
}

inline bool peek_dot(const Cursor& c) { return c.peek_punct(".") && !c.peek_punct(".."); }

// expr.cpp
Status parse_prec(Cursor& c, Ctx ctx, int min, Expr& out);
Status parse_unary(Cursor& c, const Cursor& start, Ctx ctx, Expr& out);
Status climb(Cursor& c, const Cursor& start, Ctx ctx, Expr& lhs, int min);
Status parse_stmt(Cursor& c, Expr& out);
inline Status parse_full(Cursor& c, Expr& out) { return parse_prec(c, Ctx{}, kAssign, out); }

// expr_atom.cpp
Status parse_atom(Cursor& c, const Cursor& start, Ctx ctx, Expr& out);
// `{ ... }`, its contents kept as they are.
MORVEL_NOINLINE Status parse_block(Cursor& c, Expr& out);
// Comma-separated expressions in a group, a trailing comma allowed, each
// appended to `out` as a child. Sets `trailing` when the list ends with a
// comma.
Status parse_comma_list(Cursor& in, Expr& out, bool* trailing = nullptr);

// expr_operand.cpp
Status parse_operand(Cursor& c, const Cursor& start, Ctx ctx, Expr& out);
Status parse_postfix(Cursor& c, const Cursor& start, Expr& e);

}  // namespace morvel::syntax::expr_parse
