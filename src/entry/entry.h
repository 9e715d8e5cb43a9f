// The drivers behind `#[morvel::main]` and `#[morvel::test]`.
//
// Each takes the attribute's argument tokens and the annotated item, and
// returns the replacement: the generated synchronous function, followed by
// one compile error when something was wrong. They never fail.
#pragma once

#include "tokens/tokens.h"

namespace morvel::entry {

tokens::TokenStream main(tokens::TokenStream args, tokens::TokenStream item,
                         bool multi_thread_available);
tokens::TokenStream test(tokens::TokenStream args, tokens::TokenStream item,
                         bool multi_thread_available);

}  // namespace morvel::entry
