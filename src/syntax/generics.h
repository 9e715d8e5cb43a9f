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
void print(const Generics& generics, TokenStream& out);

}  // namespace morvel::syntax
