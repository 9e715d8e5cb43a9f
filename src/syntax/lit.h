// Literals: classification of literal tokens into kinds and their values.
#pragma once

#include "syntax/cursor.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/text.h"

namespace morvel::syntax {

enum class LitKind { Str, ByteStr, CStr, Byte, Char, Int, Float, Bool, Verbatim };

struct Lit {
  LitKind kind = LitKind::Verbatim;
  // Str: the value with escapes resolved (UTF-8). ByteStr, CStr: the bytes.
  // Byte: the one byte. Char: the character in UTF-8.
  // Int: the value in decimal digits, separators and suffix removed, other
  // bases converted; a leading '-' for a negative literal ("-1").
  // Float: the digits as written without separators and suffix ("-" too).
  // Bool: "true" or "false". Verbatim: the source text as written.
  tokens::Text value;
  tokens::Text suffix;  // "usize", "u8", "f64", ... or empty
  bool bool_value = false;
  // The literal token's span (for `-1`, the span of `1`).
  Span span;
  // The tokens as parsed: one literal, `-` and a literal, or `true`/`false`.
  TokenStream tokens;

  MORVEL_OUT_OF_LINE_MEMBERS(Lit);
};

// A literal token, `-` followed by a number literal, or `true`/`false`,
// looking through invisible groups.
Result<Lit> parse_lit(Cursor& c);
// Classifies one literal token (or a `true`/`false` ident).
tokens::Opt<Lit> classify_lit(const TokenTree& tree);
void print(const Lit& lit, TokenStream& out);

}  // namespace morvel::syntax

// Compiled once, in syntax/lit.cpp.
namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(extern template, syntax::Lit);
MORVEL_OPT_CALLED_MEMBERS(extern template, syntax::Lit);
}  // namespace morvel::tokens
