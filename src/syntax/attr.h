// Attributes `#[...]` and `#![...]`, and attribute argument lists.
#pragma once

#include "syntax/cursor.h"
#include "syntax/expr.h"
#include "syntax/path.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/vec.h"

namespace morvel::syntax {

// One attribute argument (or an attribute's contents): `path`,
// `path(...)` / `path[...]` / `path{...}`, or `path = expr`.
struct Meta {
  enum class Kind { Path, List, NameValue };
  Kind kind = Kind::Path;
  Path path;
  tokens::Opt<TokenTree> group;  // List: the delimited group
  tokens::Opt<TokenTree> eq;     // NameValue: the `=`
  tokens::Opt<Expr> value;       // NameValue: the value expression

  // Every token of the item, in order (for errors that span it).
  TokenStream tokens() const;

  MORVEL_OUT_OF_LINE_MOVES(Meta);
};

Result<Meta> parse_meta(Cursor& c);
void print(const Meta& meta, TokenStream& out);

// The attribute's argument tokens as a comma-separated list of Meta items;
// a trailing comma is allowed and an empty stream is an empty list.
Result<tokens::Vec<Meta>> parse_meta_list(const TokenStream& args);

enum class AttrStyle { Outer, Inner };

struct Attribute {
  AttrStyle style = AttrStyle::Outer;
  TokenTree pound;              // `#`
  tokens::Opt<TokenTree> bang;  // `!` as written, for an inner attribute
  TokenTree bracket;            // the bracket group, as it came
  Meta meta;                    // the parsed contents of the brackets

  // `#`, then `!` only when style is Inner, then the bracket group.
  TokenStream tokens() const;

  MORVEL_OUT_OF_LINE_MOVES(Attribute);
};

// Zero or more `#[...]`.
Result<tokens::Vec<Attribute>> parse_outer_attributes(Cursor& c);
// Zero or more `#![...]`.
Result<tokens::Vec<Attribute>> parse_inner_attributes(Cursor& c);
void print(const Attribute& attr, TokenStream& out);

}  // namespace morvel::syntax

// Compiled once, in syntax/attr.cpp.
namespace morvel::tokens {
MORVEL_VEC_CALLED_MEMBERS(extern template, syntax::Attribute);
MORVEL_RESULT_CALLED_MEMBERS(extern template, Vec<syntax::Attribute>);
}  // namespace morvel::tokens
