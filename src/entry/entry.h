// The drivers behind `#[morvel::main]` and `#[morvel::test]`.
//
// Each takes the attribute's argument tokens and the annotated item, and
// returns the replacement: the generated synchronous function, followed by
// one compile error when something was wrong. They never fail.
#pragma once

#include "syntax/attr.h"
#include "tokens/error.h"
#include "tokens/tokens.h"

namespace morvel::entry {

tokens::TokenStream main(tokens::TokenStream args, tokens::TokenStream item,
                         bool multi_thread_available);
tokens::TokenStream test(tokens::TokenStream args, tokens::TokenStream item,
                         bool multi_thread_available);

// `#[test]`, or a four-segment path to the built-in test attribute through a
// standard prelude (`::core::prelude::v1::test`, `std::prelude::rust_2021::test`).
bool is_test_attribute(const syntax::Attribute& attribute);

// `tokens` followed by the compile-error invocation of `error`.
tokens::TokenStream token_stream_with_error(tokens::TokenStream tokens, const tokens::Error& error);

}  // namespace morvel::entry
