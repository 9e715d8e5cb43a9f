// Lexing of Rust source text that may not lex (a string an attribute names a
// path with, the tests' and fuzzers' inputs); the core's own snippets go
// through TokenStream::parse.
#pragma once

#include "tokens/error.h"
#include "tokens/str.h"
#include "tokens/tokens.h"

namespace morvel::tokens {

// The trees of `source`, every one with `span`, or the compiler's message
// for the first thing that does not lex (unbalanced delimiters, an
// unterminated literal, a stray character), at `span`.
Result<TokenStream> lex(Str source, Span span = Span::call_site());

}  // namespace morvel::tokens
