// The two helpers behind the runtime's `select!` macro.
#pragma once

#include "syntax/pat.h"
#include "tokens/error.h"
#include "tokens/tokens.h"

namespace morvel::select {

// Declares `pub(super) enum Out<_0, ...>` and `pub(super) type Mask` for as
// many branches as the first group of `input` holds trees. Input it cannot
// use is an error whose message the frame hands to the compiler as the
// macro's panic (its span is not used).
tokens::Result<tokens::TokenStream> declare_output_enum(tokens::TokenStream input);

// Returns the pattern in `input` without `ref`/`mut` binding markers, or the
// input unchanged when it is not one pattern.
tokens::TokenStream clean_pattern_macro(tokens::TokenStream input);

// Removes `ref` and `mut` from every identifier binding and `mut` from every
// reference pattern in `pat`, through the sub-patterns of bindings (`@`),
// references, alternatives, slices, structs, tuples, tuple structs, typed
// patterns and invisible groups. A parenthesised pattern is left as it is.
void clean_pattern(syntax::Pat& pat);

}  // namespace morvel::select
