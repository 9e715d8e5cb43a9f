// The core's Text beside the tests' std::string: printing for gtest's
// messages. Tests that keep a text as std::string convert it explicitly.
#pragma once

#include <ostream>

#include "tokens/text.h"

namespace morvel::tokens {
inline std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }
}  // namespace morvel::tokens
