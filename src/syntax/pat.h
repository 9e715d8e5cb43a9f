// Patterns in every form, parsed into a tree that can be changed and printed
// back with every remaining token's own span.
#pragma once

#include "syntax/cursor.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/vec.h"

namespace morvel::syntax {

// One pattern node. Printing lays out, in this order: `head`, `by_ref`,
// `mutability`, `ident`, `at`, then the sub-patterns, each between its
// `before` and `after` tokens, then `tail`; when `group` is set, everything
// from the sub-patterns on goes inside a group with that tree's delimiter and
// span. A node without a token (say a removed `mut`) prints nothing for it.
struct Pat {
  enum class Kind {
    Ident,        // `ref mut name @ sub`
    Reference,    // `&p`, `&mut p`
    Or,           // `p | q`, with an optional leading `|`
    Slice,        // `[p, q]`
    Struct,       // `Path { field: p, name, .. }`
    Tuple,        // `(p, q)`, `(p,)`, `()`
    TupleStruct,  // `Path(p, q)`
    Typed,        // `p: Type`
    Paren,        // `(p)`
    Box,          // `box p`
    Const,        // `const { ... }`
    Lit,          // `1`, `-1`, `"s"`, `true`
    Range,        // `a..=b`, `a..b`, `a..`, `..=b`, `..b`, `a...b`
    Path,         // `None`, `a::B`, `<T as Trait>::C`
    Macro,        // `m!(...)`
    Rest,         // `..`
    Wild,         // `_`
    Group,        // an invisible group, as `macro_rules!` hands over `$p:pat`
    Verbatim,
  };
  Kind kind = Kind::Verbatim;

  // Kinds without sub-patterns: all their tokens. Reference: its `&`. Box:
  // `box`. Struct, TupleStruct: the path. Or: a leading `|`.
  TokenStream head;
  // Ident: the binding markers and the name; Reference: `mut`.
  tokens::Opt<TokenTree> by_ref;
  tokens::Opt<TokenTree> mutability;
  tokens::Opt<TokenTree> ident;
  tokens::Opt<TokenTree> at;  // Ident: the `@` of a sub-pattern
  // Slice, Tuple, TupleStruct, Struct, Paren, Group: the group as it came;
  // its contents are printed from the nodes inside.
  tokens::Opt<TokenTree> group;
  // Sub-patterns in source order: Ident its `@` sub-pattern; Reference, Box,
  // Typed, Paren, Group the one inside; Or the alternatives; Slice, Tuple,
  // TupleStruct the elements; Struct the field patterns (a shorthand field's
  // own binding).
  tokens::Vec<Pat> elems;
  // Parallel to elems: tokens printed before each (a struct field's
  // attributes and `name:`) and after each (its `,` or `|`).
  tokens::Vec<TokenStream> before;
  tokens::Vec<TokenStream> after;
  // Struct: the attributes and `..` of a rest, inside the braces. Typed: the
  // `:` and the type.
  TokenStream tail;

  MORVEL_OUT_OF_LINE_MOVES(Pat);
};

// One pattern without top-level alternatives and without a leading `|`.
Result<Pat> parse_pat_single(Cursor& c);
// A pattern with top-level alternatives `A | B` (and an optional leading `|`).
Result<Pat> parse_pat_multi(Cursor& c);
// A single pattern and, when `:` follows, its type (kind Typed), as in
// closure and function parameters.
Result<Pat> parse_pat_typed(Cursor& c);
void print(const Pat& pat, TokenStream& out);

}  // namespace morvel::syntax

// Compiled once, in syntax/pat.cpp.
namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(extern template, syntax::Pat);
}  // namespace morvel::tokens
