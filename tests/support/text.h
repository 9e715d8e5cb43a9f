// The core's Text and Str beside the tests' std::string: printing for
// gtest's messages. Tests that keep a text as std::string convert it
// explicitly.
#pragma once

#include <ostream>

#include "tokens/str.h"
#include "tokens/text.h"

namespace morvel::tokens {
inline std::ostream& operator<<(std::ostream& os, Str s) {
  return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}
inline std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }
}  // namespace morvel::tokens
