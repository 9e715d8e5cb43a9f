// The core's Text beside the tests' std::string: printing for gtest's
// messages, and `str` for the places that keep a std::string.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tokens/text.h"

namespace morvel::tokens {
inline std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }
}  // namespace morvel::tokens

namespace morvel::testing {
inline std::string str(std::string_view s) { return std::string(s); }
}  // namespace morvel::testing
