// The attribute's arguments, turned into a validated runtime configuration.
#pragma once

#include "entry/config.h"
#include "entry/item_fn.h"
#include "syntax/attr.h"
#include "tokens/error.h"
#include "tokens/vec.h"

namespace morvel::entry {

// Requires an `async` function, hands each `key = literal` argument to its
// setter in the order written and answers every other form with a message
// saying what to write instead. The first error wins.
tokens::Result<FinalConfig> build_config(const ItemFn& item_fn, tokens::Vec<syntax::Meta> arguments,
                                         bool for_test, bool multi_thread_available);

}  // namespace morvel::entry
