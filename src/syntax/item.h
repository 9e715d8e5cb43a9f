// Visibility and function signatures.
#pragma once

#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/vec.h"

namespace morvel::syntax {

struct Generics;  // generics.h
struct Type;      // ty.h

struct Visibility {
  enum class Kind { Inherited, Public, Crate, Restricted };
  Kind kind = Kind::Inherited;
  TokenStream tokens;  // empty for Inherited
};

Result<Visibility> parse_visibility(Cursor& c);
void print(const Visibility& vis, TokenStream& out);

// One function parameter: a receiver or `attrs pattern: type`, or `...`.
struct FnArg {
  tokens::Vec<Attribute> attrs;
  bool is_receiver = false;
  TokenStream tokens;  // the whole parameter as parsed, attributes included
};

struct Signature {
  // `default`, of a specializable item in an impl (`specialization`).
  tokens::Opt<TokenTree> defaultness;
  tokens::Opt<TokenTree> constness;
  tokens::Opt<TokenTree> asyncness;
  tokens::Opt<TokenTree> unsafety;
  // `safe`, the other choice in the unsafety slot (items of extern blocks).
  tokens::Opt<TokenTree> safety;
  TokenStream abi;  // `extern` and its optional string literal, or empty
  TokenTree fn_token;
  TokenTree ident;                          // the name (raw identifiers too)
  tokens::Shared<const Generics> generics;  // never null; may be empty
  TokenTree paren;                          // the parameter group, printed as it came
  tokens::Vec<FnArg> inputs;
  bool variadic = false;
  // The declared output: `->` (two puncts) and the type's tokens; both empty
  // when the function declares none.
  TokenStream arrow;
  tokens::Shared<const Type> output;
  // The where-clause's tokens (`where` included), or empty.
  TokenStream where_clause;

  MORVEL_OUT_OF_LINE_MOVES(Signature);
};

Result<Signature> parse_signature(Cursor& c);
// Prints the signature in its current state: a cleared asyncness prints no
// `async`.
void print(const Signature& sig, TokenStream& out);
// The tokens of the declared output type, or empty.
TokenStream output_type_tokens(const Signature& sig);

}  // namespace morvel::syntax
