// Inputs the fuzzers found, kept as cases where a reader can see the fault.
// (Every fuzz input that once broke a property also stays in its corpus.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../fuzz/bridge.h"
#include "tokens/codec.h"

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
      EXPECT_EQ(to_string(e.tokens).view().find("ref"), std::string::npos) << to_string(e.tokens);
    } else {
      EXPECT_TRUE(same_tokens(e.tokens, *input)) << to_string(e.tokens);
    }
  }
}

// The harness stands in for the compiler: what the compiler would refuse
// when the binding rebuilds the core's answer, the harness must refuse too,
// or the fuzzers cannot see the fault.
TEST(ReliabilityRegressions, HarnessRefusesWhatTheCompilerWould) {
  using morvel::tokens::codec::OutClose;
  using morvel::tokens::codec::OutIdent;
  using morvel::tokens::codec::OutLiteral;
  using morvel::tokens::codec::OutOpen;
  using morvel::tokens::codec::OutPunctAlone;
  using morvel::tokens::codec::OutRef;
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto text = [&](uint8_t tag, uint32_t span, std::string_view t) {
    std::vector<uint8_t> r{tag};
    for (uint8_t b : u32(span)) r.push_back(b);
    for (uint8_t b : u32(uint32_t(t.size()))) r.push_back(b);
    r.insert(r.end(), t.begin(), t.end());
    return r;
  };
  auto ref = [&](uint32_t origin, uint32_t span) {
    std::vector<uint8_t> r{OutRef};
    for (uint8_t b : u32(origin)) r.push_back(b);
    for (uint8_t b : u32(span)) r.push_back(b);
    return r;
  };
  auto take = [](const std::vector<uint8_t>& bytes) {
    morvel::testing::FakeHost host;
    uint32_t next_span = 1;
    host.hand_over(*input_from_text("a ;", next_span));
    auto* data = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return host.take(MorvelOutput{data, bytes.size(), MorvelTokens}, Faults{});
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"identifier that is no identifier", text(OutIdent, 0, "1a")},
      {"raw `self`", text(morvel::tokens::codec::OutRawIdent, 0, "self")},
      {"literal that is no literal", text(OutLiteral, 0, "x")},
      {"punctuation that is none", {OutPunctAlone, 'a', 0, 0, 0, 0}},
      {"unknown reference", ref(9, 0)},
      {"unknown span", ref(0, 9)},
      {"close without open", {OutClose}},
      {"open without close", {OutOpen, 1, 0, 0, 0, 0}},
      {"truncated record", {OutOpen, 1, 0}},
  };
  for (const Case& c : refused) {
    EXPECT_THROW(take(c.bytes), Fault) << c.name;
  }
  // What the compiler accepts comes back with spans traced to the input and
  // spelled-out tokens marked.
  std::vector<uint8_t> good = ref(0, 2);
  for (uint8_t b : text(OutIdent, 1, "b")) good.push_back(b);
  Expansion e = take(good);
  ASSERT_EQ(e.tokens.size(), 2u);
  EXPECT_EQ(e.tokens[0].span(), Span{2});  // `a` with the span of the `;`
  EXPECT_TRUE(e.tokens[0].is_ident("a"));
  EXPECT_NE(e.tokens[0].origin(), spelled);
  EXPECT_EQ(e.tokens[1].span(), Span{1});
  EXPECT_EQ(e.tokens[1].origin(), spelled);
}

}  // namespace
