// Character helpers shared by the lexer and the literal parser.
#pragma once

#include "tokens/libc.h"
#include "tokens/str.h"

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

// How many of `n` entries, sorted by where they start (`start(i)`, the
// first code point of entry i), start at or before `cp`.
template <class Start>
size_t count_starting_by(size_t n, uint32_t cp, Start start) {
  size_t lo = 0;
  size_t hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (cp < start(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The same for a table of entries sorted by `first`.
template <class Entry, size_t N>
size_t count_starting_by(const Entry (&table)[N], uint32_t cp) {
  return count_starting_by(N, cp, [&](size_t i) { return table[i].first; });
}

// The code point at byte `at` of a packed table (see in_ranges).
inline uint32_t packed_code_at(const char* table, size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(table + at);
  return uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
}

// Whether `cp` is in a table of sorted, disjoint, inclusive ranges of code
// points, written as one string literal: six bytes a range, its first and
// last code point three bytes each, high byte first. The generated tables
// are written so because a string parses far faster than an array of pairs:
// the unit with lexer.cpp compiles in 77 M (g++) / 115 M (clang) fewer
// instructions, the one with lowercase.cpp in 19 M / 25 M.
template <size_t N>
bool in_ranges(const char (&table)[N], uint32_t cp) {
  const size_t n =
      count_starting_by(N / 6, cp, [&](size_t i) { return packed_code_at(table, i * 6); });
  return n > 0 && cp <= packed_code_at(table, n * 6 - 3);
}

// True when every character of `s` is a decimal digit (also when it is empty).
inline bool all_digits(Str s) {
  for (char c : s) {
    if (!is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

inline bool is_ascii(Str s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Length of the UTF-8 sequence that starts with `lead`.
inline size_t utf8_len(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point at byte i of valid UTF-8 (i on a character boundary).
inline uint32_t decode_utf8(Str s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const size_t len = utf8_len(lead);
  if (len == 1) return lead;
  uint32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

}  // namespace morvel::tokens
