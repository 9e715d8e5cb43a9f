// Inputs the fuzzers found, kept as cases where a reader can see the fault.
// (Every fuzz input that once broke a property also stays in its corpus.)

#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/bridge.h"

namespace {

using namespace morvel::fuzzing;

// The pattern cleaner prints the pattern back from its nodes. Where the
// parser had stepped into an invisible group that does not hold a whole
// pattern, the printed pattern lost that group; the answer must be the input
// with markers removed, or the input unchanged.
TEST(ReliabilityRegressions, PatternCleanerKeepsInvisibleGroups) {
  struct Case {
    const char* pattern;
    bool cleaned;  // false: the input comes back unchanged
  } cases[] = {
      {"ref $(Se)", false},         // the binding's name in a group
      {"e$(())", false},            // a tuple struct's parentheses in a group
      {"::$(zrx())", false},        // a path that ends inside a group
      {"[d() $(,) b | x]", false},  // a separator in a group
      {"x $(@) y", false},
      {"Some($(ref x))", true},  // a whole pattern in a group: cleaned inside
      {"$(ref x) | y", false},   // top-level alternatives: not one pattern
      {"[$(ref a), mut b]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    uint32_t next_span = 1;
    auto input = input_from_text(c.pattern, next_span);
    ASSERT_TRUE(input);
    Expansion e = expand(morvel_select_priv_clean_pattern, *input);
    ASSERT_EQ(e.status, MorvelTokens) << e.message;
    check_cleaned(*input, e.tokens);
    if (c.cleaned) {
      EXPECT_EQ(to_string(e.tokens).find("ref"), std::string::npos) << to_string(e.tokens);
    } else {
      EXPECT_TRUE(same_tokens(e.tokens, *input)) << to_string(e.tokens);
    }
  }
}

}  // namespace
