// Expressions, with the full precedence grammar.
//
// Every node keeps all of its tokens as parsed, so printing gives back the
// input token for token. Block contents (`{ ... }` of blocks, loops, closures
// with a block body) are kept as token trees and not parsed as statements:
// the compiler checks them later. `match` arms are parsed.
#pragma once

#include "syntax/cursor.h"
#include "syntax/lit.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/vec.h"

namespace morvel::syntax {

struct Expr {
  // clang-format off
  enum class Kind {
    Lit, Path, Unary, Binary, Cast, Range, Call, MethodCall, Field, Index, Try,
    Await, Closure, Block, Async, Unsafe, Const, If, Match, Loop, While, For,
    Break, Continue, Return, Tuple, Array, Repeat, Struct, Macro, Paren,
    Group,  // an invisible group, as `macro_rules!` hands over `$e:expr`
    Let, Reference, RawAddr, Yield, Infer, Verbatim,
  };
  // clang-format on
  Kind kind = Kind::Verbatim;
  // Set for Kind::Lit.
  tokens::Opt<Lit> lit;
  // Sub-expressions in source order.
  //   Unary, Cast, Reference, RawAddr, Field, Try, Await, Paren, Group, Let
  //   (its scrutinee), Break/Return/Yield (a value): the operand.
  //   Binary, Index, Repeat: both operands. Range: the bounds present (see
  //   has_start). Call, MethodCall: callee or receiver, then the arguments.
  //   Tuple, Array: the elements. Struct: the field values (a shorthand field
  //   as a Path), then the base after `..`. Block: none. Async, Unsafe,
  //   Const, Loop: the Block. While: condition, Block. For: the iterated
  //   expression, Block. If: condition, Block, then the `else` branch (an If
  //   or a Block). Match: the scrutinee, then per arm its guard (when it has
  //   one) and its body. Closure: the body.
  tokens::Vec<Expr> children;
  // All of the expression's tokens, as parsed; printing appends them.
  TokenStream tokens;
  // The operator's tokens: Unary `-` `!` `*`; Binary (compound assignment
  // too); Cast `as`; Range `..` `..=`; Reference `&` or `&` `mut`; RawAddr
  // `&` `raw` `const`/`mut`; Field and MethodCall the `.` and the member (a
  // method's turbofish included); Try `?`; Await `.` `await`.
  TokenStream op;
  // Range: true when the range has a start (then children[0] is it).
  bool has_start = false;
  // Levels of the tree below and including this node; the parser refuses
  // trees past a few thousand levels (see expr_parse.h).
  int height = 1;

  // The literal of a literal expression, looking through invisible groups
  // (so `$n:literal` and `$e:expr` holding `4` both count); else nullptr.
  const Lit* as_lit() const;

  MORVEL_OUT_OF_LINE_MOVES(Expr);
};

Result<Expr> parse_expr(Cursor& c);
// An expression where a struct literal may not stand unparenthesised, as the
// condition of `if` and `while`, a `match` scrutinee or the iterator of
// `for`: `x {` ends the expression before the brace.
Result<Expr> parse_expr_no_struct(Cursor& c);
// The body of a `match` arm, which is in statement position: an expression
// that ends with a block (`{}`, `if`, `match`, loops, `unsafe {}`,
// `const {}`) ends there unless `.` or `?` follows. (A statement proper would
// also end after a macro invocation with braces; an arm body does not.)
Result<Expr> parse_expr_stmt(Cursor& c);
// True for the expressions that end with a block and need no `,` after them
// as an arm body (see parse_expr_stmt).
bool is_block_like(const Expr& expr);
void print(const Expr& expr, TokenStream& out);

}  // namespace morvel::syntax
