// Unicode lower-casing of identifiers, as the served language's standard
// library does it (`str::to_lowercase`): full mappings, and a capital sigma
// at the end of a word becomes the final form.
#pragma once

#include <string>
#include <string_view>

namespace morvel::entry {

// `text` is UTF-8.
std::string to_lowercase(std::string_view text);

}  // namespace morvel::entry
