// Generic parameters `<'a, T: Bound = D, const N: usize = 3>`, bounds and
// where-clauses.
#pragma once

#include "syntax/cursor.h"

namespace morvel::syntax {

struct Generics {
  TokenStream params;  // `<` ... `>` as parsed, or empty
};

Result<Generics> parse_generics(Cursor& c);
// `where ...` up to (not including) the `{`, `;` or `=` that ends it; empty
// when there is no `where`.
Result<TokenStream> parse_where_clause(Cursor& c);
// Type parameter bounds `A + ?Sized + 'a + for<'b> Fn(&'b u8) + use<'a, T>`.
Result<TokenStream> parse_bounds(Cursor& c);
// One bound of parse_bounds (no `+`), as after `&impl` or `&dyn`.
Result<TokenStream> parse_bound(Cursor& c);
// True when the next token can begin a bound.
bool peek_bound(const Cursor& c);
// `for<'a, 'b>` of higher-ranked bounds and fn pointers.
Result<TokenStream> parse_bound_lifetimes(Cursor& c);
void print(const Generics& generics, TokenStream& out);

}  // namespace morvel::syntax
