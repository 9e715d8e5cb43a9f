// Generation of the synchronous wrapper that replaces the user's `async fn`.
#pragma once

#include "entry/config.h"
#include "entry/item_fn.h"
#include "tokens/tokens.h"

namespace morvel::entry {

// The function without `async`, whose body moves the statements into an
// `async` block, builds the configured runtime and blocks on the block.
// Checks nothing: `config` was validated already.
tokens::TokenStream parse_knobs(ItemFn item_fn, bool for_test, FinalConfig config);

}  // namespace morvel::entry
