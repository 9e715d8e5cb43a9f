// Expressions, with the full precedence grammar.
#pragma once

#include <memory>
#include <vector>

#include "syntax/cursor.h"
#include "syntax/lit.h"

namespace morvel::syntax {

struct Expr {
  enum class Kind {
    Lit, Path, Unary, Binary, Cast, Range, Call, MethodCall, Field, Index, Try,
    Await, Closure, Block, Async, Unsafe, Const, If, Match, Loop, While, For,
    Break, Continue, Return, Tuple, Array, Repeat, Struct, Macro, Paren,
    Group,  // an invisible group, as `macro_rules!` hands over `$e:expr`
    Let, Reference, RawAddr, Yield, Infer, Verbatim,
  };
  Kind kind = Kind::Verbatim;
  // Set for Kind::Lit.
  std::optional<Lit> lit;
  // Sub-expressions in source order.
  std::vector<Expr> children;
  // All of the expression's tokens, as parsed; printing appends them.
  TokenStream tokens;

  // The literal of a literal expression, looking through invisible groups
  // (so `$n:literal` and `$e:expr` holding `4` both count); else nullptr.
  const Lit* as_lit() const;
};

Result<Expr> parse_expr(Cursor& c);
void print(const Expr& expr, TokenStream& out);

}  // namespace morvel::syntax
