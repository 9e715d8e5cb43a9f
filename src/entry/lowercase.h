// Unicode lower-casing of identifiers, as the served language's standard
// library does it (`str::to_lowercase`): full mappings, and a capital sigma
// at the end of a word becomes the final form.
#pragma once

#include "tokens/str.h"
#include "tokens/text.h"

namespace morvel::entry {

// `text` is valid UTF-8.
tokens::Text to_lowercase(tokens::Str text);

}  // namespace morvel::entry
