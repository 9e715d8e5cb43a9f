// The function body goes back to the compiler as its own group when the
// wrapper holds it unchanged, and is spelled out tree by tree when it does
// not: either way the output is the same as for a body that never came from
// the compiler.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "frame.h"
#include "support/fake_host.h"
#include "tokens/tokens.h"

namespace {

using morvel::testing::FakeHost;
using namespace morvel::tokens;

// Records the origins of the host trees that the output names by reference.
struct References final : morvel::testing::TakeRules {
  mutable std::vector<uint32_t> origins;
  void referenced(uint32_t origin) const override { origins.push_back(origin); }
};

TEST(PerfBody, UnchangedBodyGoesBackWholeAndOutputMatchesTheSpelledOutOne) {
  struct Case {
    const char* item;
    bool whole;  // the body's group goes back as one reference
  };
  const Case cases[] = {
      {"async fn f() { let a = 1; if a > 0 { g(a); } a }", true},
      {"async fn f() {}", true},
      // The inner attribute moves onto the function: the block changes.
      {"async fn f() { #![allow(unused)] let a = 1; }", false},
      // `;;` arrives Joint then Alone; the first ends a run as an alone `;`.
      {"async fn f() { a;; b }", false},
  };
  for (const Case& c : cases) {
    const TokenStream item = TokenStream::parse(c.item);
    FakeHost host;
    auto a = host.hand_over(TokenStream());
    auto i = host.hand_over(item);
    MorvelOutput out = morvel_main(a.data(), a.size(), i.data(), i.size(), host.host());
    ASSERT_EQ(out.status, MorvelTokens) << c.item;
    // The block is the item's last top-level tree; the args stream was empty.
    const uint32_t block = uint32_t(item.size() - 1);
    References refs;
    TokenStream back = host.take(out.data, out.size, refs);
    morvel_free(out.data);

    EXPECT_EQ(std::count(refs.origins.begin(), refs.origins.end(), block) == 1, c.whole) << c.item;
    // The same function with no host behind it is always spelled out.
    TokenStream spelled = morvel::entry::main(TokenStream(), item, true);
    EXPECT_EQ(to_string(back), to_string(spelled)) << c.item;
  }
}

}  // namespace
