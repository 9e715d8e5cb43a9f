// `select_priv_clean_pattern` through the C ABI, on the input as lexed. It
// never panics; its answer is the input with some `ref`/`mut` identifiers
// left out and every other token unchanged, span included, or, for input
// nested deeper than the core's stack budget, that one error alone; and
// cleaning its answer again changes nothing more.

#include <optional>
#include <string>

#include "bridge.h"

namespace {

using namespace morvel::fuzzing;

// The cleaned pattern, or nothing when the answer is the error of a pattern
// too deep to parse.
std::optional<Expansion> clean(const TokenStream& input) {
  Expansion e = expand(morvel_select_priv_clean_pattern, input);
  if (e.status != MorvelTokens) fault("the pattern cleaner panicked: " + e.message);
  check_relexes(e.tokens);
  if (auto error = reported_error(e)) {
    if (error->literal != "\"nesting is too deep for this macro\"" || e.tokens.size() != 8) {
      fault("the pattern cleaner reported " + error->literal + " in " + to_string(e.tokens));
    }
    return std::nullopt;
  }
  check_cleaned(input, e.tokens);
  return e;
}

void one_input(std::string_view text) {
  uint32_t next_span = 1;
  auto input = input_from_text(text, next_span);
  if (!input) return;
  std::optional<Expansion> once = clean(*input);
  if (!once) return;
  std::optional<Expansion> twice = clean(once->tokens);
  if (!twice) fault("cleaning twice is too deep: " + to_string(once->tokens));
  if (!same_tokens(once->tokens, twice->tokens)) {
    fault("cleaning twice changed " + to_string(once->tokens) + " into " +
          to_string(twice->tokens));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_one(data, size, one_input);
}
