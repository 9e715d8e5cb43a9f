// Patterns in every form, parsed into a tree that can be changed and printed
// back with every remaining token's own span.
#pragma once

#include <optional>
#include <vector>

#include "syntax/cursor.h"

namespace morvel::syntax {

struct Pat;  // defined here by the pattern parser

// One pattern without top-level alternatives and without a leading `|`.
Result<Pat> parse_pat_single(Cursor& c);
// A pattern with top-level alternatives `A | B` (and an optional leading `|`).
Result<Pat> parse_pat_multi(Cursor& c);
void print(const Pat& pat, TokenStream& out);

}  // namespace morvel::syntax
