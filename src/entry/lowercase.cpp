/*
 * Lower-cases text one code point at a time by table lookup. ASCII input returns early, byte for
 * byte; other text is decoded whole first, because a capital sigma needs to see its neighbours on
 * both sides. Each code point then tries the sigma rule, the multi-point table and the run table,
 * in that order.
 */
#include "entry/lowercase.h"

#include "tokens/chars.h"
#include "tokens/libc.h"
#include "tokens/vec.h"

namespace morvel::entry {

namespace {

struct LowerRun {
  uint32_t first;
  uint32_t count;
  int32_t delta;
  uint32_t stride;
};
struct LowerMulti {
  uint32_t cp;
  uint32_t lower[3];
  uint32_t size;
};

#include "entry/lowercase_table.h"

constexpr uint32_t capital_sigma = 0x3A3;
constexpr uint32_t small_sigma = 0x3C3;
constexpr uint32_t final_sigma = 0x3C2;

// The code points of `s`, which is valid UTF-8 (an identifier's text).
tokens::Vec<uint32_t> decode(tokens::Str s) {
  tokens::Vec<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i += tokens::utf8_len(static_cast<unsigned char>(s[i]))) {
    out.push_back(tokens::decode_utf8(s, i));
  }
  return out;
}

uint32_t simple_lower(uint32_t cp) {
  // `lower_runs` must be sorted by `first`: the last run that starts at or before `cp` is the only
  // one tried.
  const size_t n = tokens::count_starting_by(lower_runs, cp);
  if (n == 0) return cp;
  const LowerRun& r = lower_runs[n - 1];
  const uint32_t offset = cp - r.first;
  // With stride 2 and count 3, offsets 0, 2 and 4 are mapped, while 3 falls between entries and 6
  // lies past the run; both come back unchanged.
  if (offset % r.stride != 0 || offset / r.stride >= r.count) return cp;
  return static_cast<uint32_t>(static_cast<int64_t>(cp) + r.delta);
}

// The entry of a code point that lowers to more than one, or nullptr.
const LowerMulti* multi_lower(uint32_t cp) {
  for (const LowerMulti& m : lower_multi) {
    if (m.cp == cp) return &m;
  }
  return nullptr;
}

// Skips case-ignorable code points from `i` in direction `step`, then says
// whether the code point reached is cased.
bool cased_after_ignorable(const tokens::Vec<uint32_t>& cps, ptrdiff_t i, ptrdiff_t step) {
  for (; i >= 0 && i < static_cast<ptrdiff_t>(cps.size()); i += step) {
    if (!tokens::in_ranges(case_ignorable, cps[static_cast<size_t>(i)])) {
      return tokens::in_ranges(cased, cps[static_cast<size_t>(i)]);
    }
  }
  return false;
}

}  // namespace

tokens::Text to_lowercase(tokens::Str text) {
  tokens::Text out;
  out.reserve(text.size());
  if (tokens::is_ascii(text)) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  const tokens::Vec<uint32_t> cps = decode(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    const uint32_t cp = cps[i];
    if (cp == capital_sigma) {
      // Signed, so that at the first code point `at - 1` is -1 and the backward scan ends at once
      // with false: a lone sigma becomes the small form, not the final one.
      const auto at = static_cast<ptrdiff_t>(i);
      const bool word_final =
          cased_after_ignorable(cps, at - 1, -1) && !cased_after_ignorable(cps, at + 1, 1);
      out.push_utf8(word_final ? final_sigma : small_sigma);
      continue;
    }
    const LowerMulti* multi = multi_lower(cp);
    if (multi) {
      for (uint32_t k = 0; k < multi->size; ++k) out.push_utf8(multi->lower[k]);
      continue;
    }
    out.push_utf8(simple_lower(cp));
  }
  return out;
}

}  // namespace morvel::entry
