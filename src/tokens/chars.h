// Character helpers shared by the lexer and the literal parser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvel::tokens {

inline bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

inline bool is_hex_digit(uint32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit (`c` must be one).
inline int hex_value(uint32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

// Length of the UTF-8 sequence that starts with `lead`.
inline size_t utf8_len(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace morvel::tokens
