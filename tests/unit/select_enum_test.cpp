/*
 * Checks the macro that turns a group of branches into an enum with one variant per branch plus
 * `Disabled`, and a mask type wide enough for them. The early tests call declare_output_enum
 * directly on parsed tokens and compare the printed result. The later ones go through the exported
 * entry points, with a fake host handing the input over as bytes and taking tokens back. Buffers
 * from those entry points are released with morvel_free once their content has been read.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame.h"
#include "select/select.h"
#include "support/fake_host.h"
#include "tokens/error.h"
#include "tokens/tokens.h"

namespace {

using namespace morvel::tokens;
using morvel::select::declare_output_enum;

// The output for input the macro accepts.
TokenStream declared(TokenStream input) {
  Result<TokenStream> out = declare_output_enum(std::move(input));
  // ADD_FAILURE is used since gtest's ASSERT macros need a function returning void. The test then
  // goes on with an empty stream.
  if (!out) {
    ADD_FAILURE() << "panic: " << out.error().message;
    return {};
  }
  return std::move(out).value();
}

std::string underscores(size_t n) {
  // For n = 2 this gives `( _ _)`; for 0 it gives `()`, an empty group that is still valid input.
  std::string s = "(";
  for (size_t i = 0; i < n; ++i) s += " _";
  return s + ")";
}

TEST(SelectOutputEnum, MaskTypeFollowsBranchCount) {
  // The counts stand on both sides of each change of width: 8 and 9, 16 and 17, 32 and 33. 64
  // fills the widest mask.
  struct Case {
    size_t branches;
    const char* mask;
  } cases[] = {{0, "u8"},   {1, "u8"},   {8, "u8"},   {9, "u16"}, {16, "u16"},
               {17, "u32"}, {32, "u32"}, {33, "u64"}, {64, "u64"}};
  for (const auto& c : cases) {
    TokenStream out = declared(TokenStream::parse(underscores(c.branches)));
    std::string text(to_string(out));
    // The output ends with the mask, a space and `;`, hence the 2: for u16 the last five
    // characters must be `u16 ;`.
    EXPECT_EQ(text.substr(text.size() - std::string(c.mask).size() - 2), std::string(c.mask) + " ;")
        << c.branches;
    // Variants are numbered from 0, so 9 branches end with `_8 (_8) , Disabled ,`. With no
    // branches the subtraction would wrap around.
    if (c.branches > 0) {
      std::string last = "_" + std::to_string(c.branches - 1);
      EXPECT_NE(text.find(last + " (" + last + ") , Disabled ,"), std::string::npos) << text;
    }
  }
}

TEST(SelectOutputEnum, ExactOutput) {
  EXPECT_EQ(to_string(declared(TokenStream::parse("(_ _ _)"))),
            "pub (super) enum Out < _0 , _1 , _2 > {_0 (_0) , _1 (_1) , _2 (_2) , Disabled ,} "
            "pub (super) type Mask = u8 ;");
  EXPECT_EQ(to_string(declared(TokenStream::parse("()"))),
            "pub (super) enum Out < > {Disabled ,} pub (super) type Mask = u8 ;");
}

TEST(SelectOutputEnum, CountsTreesOfTheFirstGroupOnly) {
  // In the last input the nested `(x y z)` is a single tree, so it counts two, as the others do.
  const char* two[] = {"(_ _)", "[_ _]", "{_ _}", "(_ _) trailing tokens", "((x y z) w)"};
  const std::string expected(to_string(declared(TokenStream::parse("(_ _)"))));
  for (const char* src : two) {
    EXPECT_EQ(to_string(declared(TokenStream::parse(src))), expected) << src;
  }
  // Commas are trees too.
  EXPECT_NE(to_string(declared(TokenStream::parse("(_, _)"))).view().find("_2"), std::string::npos);
  // An invisible group, as macro_rules! hands a fragment, is a group.
  TokenStream none;
  none.push(TokenTree::group(Delimiter::None, TokenStream::parse("_ _"), Span{}));
  EXPECT_EQ(to_string(declared(none)), expected);
}

TEST(SelectOutputEnum, EveryTokenHasTheCallSiteSpanAndAloneSpacing) {
  TokenStream out = declared(TokenStream::parse("(_ _)", Span{7}));
  // The list holds pointers into `out`, which stays unchanged during the walk. Nested groups are
  // queued too, so spans at every depth are compared with the call site rather than the input's 7.
  std::vector<const TokenStream*> todo{&out};
  while (!todo.empty()) {
    const TokenStream* s = todo.back();
    todo.pop_back();
    for (const auto& t : *s) {
      EXPECT_EQ(t.span(), Span::call_site());
      if (t.is_punct()) {
        EXPECT_EQ(t.spacing(), Spacing::Alone);
      }
      if (t.is_group()) todo.push_back(&t.stream());
    }
  }
}

TEST(SelectOutputEnum, BadInputIsAPanicWithItsMessage) {
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"", "unexpected macro input"},
      {"_ _ _", "unexpected macro input"},
      {"x (_ _)", "unexpected macro input"},
      {"1 (_)", "unexpected macro input"},
  };
  for (const auto& c : cases) {
    Result<TokenStream> out = declare_output_enum(TokenStream::parse(c.input));
    ASSERT_FALSE(out.ok()) << "no panic for " << c.input;
    EXPECT_EQ(out.error().message, c.message);
  }
  Result<TokenStream> out = declare_output_enum(TokenStream::parse(underscores(65)));
  ASSERT_FALSE(out.ok()) << "no panic for 65 branches";
  EXPECT_EQ(out.error().message, "up to 64 branches supported");
}

TEST(SelectOutputEnum, PanicCrossesTheFrameAsAMessageAndTheNextCallWorks) {
  morvel::testing::FakeHost host;
  auto bad = host.hand_over(TokenStream::parse(underscores(65)));
  MorvelOutput out = morvel_select_priv_declare_output_enum(bad.data(), bad.size(), host.host());
  ASSERT_EQ(out.status, MorvelPanic);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), out.size),
            "up to 64 branches supported");
  // `out` is reused for the next call, so this buffer has to go first.
  morvel_free(out.data);

  auto good = host.hand_over(TokenStream::parse("(_)"));
  out = morvel_select_priv_declare_output_enum(good.data(), good.size(), host.host());
  ASSERT_EQ(out.status, MorvelTokens);
  EXPECT_EQ(to_string(host.take(out.data, out.size)),
            "pub (super) enum Out < _0 > {_0 (_0) , Disabled ,} pub (super) type Mask = u8 ;");
  morvel_free(out.data);
}

TEST(FrameFailVariants, AnswerOneErrorAtTheCallSiteWhateverTheInput) {
  morvel::testing::FakeHost host;
  auto args = host.hand_over(TokenStream::parse("worker_threads = 2"));
  auto item = host.hand_over(TokenStream::parse("async fn main() { body(); }"));
  struct Case {
    MorvelOutput (*entry)(const uint8_t*, size_t, const uint8_t*, size_t, const MorvelHost*);
    const char* text;
  } cases[] = {
      {morvel_main_fail,
       ":: core :: compile_error ! {\"The #[morvel::main] macro requires rt or "
       "rt-multi-thread.\"}"},
      {morvel_test_fail,
       ":: core :: compile_error ! {\"The #[morvel::test] macro requires rt or "
       "rt-multi-thread.\"}"},
  };
  for (const auto& c : cases) {
    MorvelOutput out = c.entry(args.data(), args.size(), item.data(), item.size(), host.host());
    ASSERT_EQ(out.status, MorvelTokens);
    TokenStream result = host.take(out.data, out.size);
    EXPECT_EQ(to_string(result), c.text);
    EXPECT_EQ(result.front().span(), Span::call_site());
    EXPECT_EQ(result.back().span(), Span::call_site());
    morvel_free(out.data);
  }
  // Read after both entries have run: neither may raise the host's count of fetches.
  EXPECT_EQ(host.fetches(), 0u);
}

}  // namespace
