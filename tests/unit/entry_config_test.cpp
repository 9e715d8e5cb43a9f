/*
 * Tests how attribute settings are converted, checked one by one and then combined into a final
 * configuration. The helper lit turns source text into a parsed literal, set passes it to the
 * setter named by a key, and describe flattens the built result into a short string that tables
 * can compare. A setter judges its own value and refuses repeats, while conflicts between settings
 * surface only in build. Each case therefore starts from a new Configuration, applies its settings
 * and then builds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "entry/config.h"
#include "support/text.h"
#include "syntax/cursor.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "tokens/error.h"

namespace {

using morvel::entry::Configuration;
using morvel::entry::fallback_config;
using morvel::entry::FinalConfig;
using morvel::entry::RuntimeFlavor;
using morvel::entry::UnhandledPanic;
using morvel::syntax::Lit;
using morvel::syntax::LitKind;
using namespace morvel::tokens;

// Differs from the call site and from the spans 5 and 9 used below, so an error that points at the
// wrong place shows up in the comparison.
constexpr Span lit_span{7};

// A literal as the argument parser hands it over: `-` before a number, the
// words true/false as identifiers, everything else one literal token.
Lit lit(std::string_view text) {
  // All tokens get the same span, so for "-1" both the minus sign and the 1 carry lit_span.
  TokenStream s;
  if (text == "true" || text == "false") {
    s.push(TokenTree::ident(text, lit_span));
  } else if (text.starts_with('-')) {
    s.push(TokenTree::punct('-', Spacing::Alone, lit_span));
    s.push(TokenTree::literal(text.substr(1), lit_span));
  } else {
    s.push(TokenTree::literal(text, lit_span));
  }
  morvel::syntax::Cursor c(s);
  auto r = morvel::syntax::parse_lit(c);
  // A text that doesn't parse marks the test as failed but doesn't stop it; the caller goes on
  // with a default Lit.
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? r.value() : Lit{};
}

// The span argument goes to the setter separately from the literal, whose tokens carry lit_span
// whatever is passed here. Passing another span shows which of the two an error uses. An unknown
// key fails the test through ADD_FAILURE, even though the returned status is a success.
Status set(Configuration& config, std::string_view key, std::string_view literal,
           Span span = lit_span) {
  if (key == "flavor") return config.set_flavor(lit(literal), span);
  if (key == "worker_threads") return config.set_worker_threads(lit(literal), span);
  if (key == "start_paused") return config.set_start_paused(lit(literal), span);
  if (key == "crate") return config.set_crate_name(lit(literal), span);
  if (key == "unhandled_panic") return config.set_unhandled_panic(lit(literal), span);
  ADD_FAILURE() << "no setter " << key;
  return success();
}

// A compact picture of a FinalConfig, to compare whole results in tables.
std::string describe(const FinalConfig& c) {
  // Only options that hold a value are added, so plain "current" also proves that all the others
  // are unset. That is why start_paused prints false as well as true: an explicit false is not the
  // same as no setting.
  std::string out = c.flavor == RuntimeFlavor::MultiThread ? "multi" : "current";
  if (c.worker_threads) out += " workers=" + std::to_string(*c.worker_threads);
  if (c.start_paused) out += *c.start_paused ? " paused=true" : " paused=false";
  if (c.unhandled_panic) {
    out += *c.unhandled_panic == UnhandledPanic::Ignore ? " panic=ignore" : " panic=shutdown";
  }
  if (c.crate_name) out += " crate=" + to_string(c.crate_name->tokens);
  return out;
}

// The literal is source text, with its own quotes where it has them: "\"4\"" is a string literal
// and "4" an integer.
struct Setting {
  const char* key;
  const char* literal;
};

TEST(EntryConfig, SettersConvertAndCheckTheirLiteral) {
  struct Case {
    Setting setting;
    const char* expected;  // describe() of build on a current-thread test record, or the error
  };
  // Names are matched exactly, including case, and a raw string counts as a string. The number
  // 18446744073709551616 is 2^64, one more than the largest 64-bit value. All worker_threads rows
  // here are refusals, because an accepted count would make build fail on a current-thread record;
  // accepted counts are tested separately on a multi-thread one. Crate paths print with spaces
  // between tokens, so "::rt_alias" is expected as ":: rt_alias".
  const Case cases[] = {
      {{"flavor", "\"current_thread\""}, "current"},
      {{"flavor", "\"Current_Thread\""},
       "No such runtime flavor `Current_Thread`. The runtime flavors are `current_thread` and "
       "`multi_thread`."},
      {{"flavor", "\"single_thread\""},
       "The single threaded runtime flavor is called `current_thread`."},
      {{"flavor", "\"single_threaded\""},
       "No such runtime flavor `single_threaded`. The runtime flavors are `current_thread` and "
       "`multi_thread`."},
      {{"flavor", "\"basic_scheduler\""},
       "The `basic_scheduler` runtime flavor has been renamed to `current_thread`."},
      {{"flavor", "\"threaded_scheduler\""},
       "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`."},
      {{"flavor", "r\"current_thread\""}, "current"},
      {{"flavor", "1"}, "Failed to parse value of `flavor` as string."},
      {{"worker_threads", "0"}, "`worker_threads` may not be 0."},
      {{"worker_threads", "\"4\""}, "Failed to parse value of `worker_threads` as integer."},
      {{"worker_threads", "4.0"}, "Failed to parse value of `worker_threads` as integer."},
      {{"worker_threads", "18446744073709551616"},
       "Failed to parse value of `worker_threads` as integer: number too large to fit in target "
       "type"},
      {{"worker_threads", "-1"},
       "Failed to parse value of `worker_threads` as integer: invalid digit found in string"},
      {{"start_paused", "true"}, "current paused=true"},
      {{"start_paused", "false"}, "current paused=false"},
      {{"start_paused", "\"true\""}, "Failed to parse value of `start_paused` as bool."},
      {{"start_paused", "1"}, "Failed to parse value of `start_paused` as bool."},
      {{"crate", "\"::rt_alias\""}, "current crate=:: rt_alias"},
      {{"crate", "\"alias::inner\""}, "current crate=alias :: inner"},
      {{"crate", "\"not a path!\""}, "Failed to parse value of `crate` as path: \"not a path!\""},
      {{"crate", "\"\""}, "Failed to parse value of `crate` as path: \"\""},
      {{"crate", "\"alias\"x"}, "Failed to parse value of `crate` as path: \"alias\""},
      {{"crate", "1"}, "Failed to parse value of `crate` as path."},
      {{"unhandled_panic", "\"ignore\""}, "current panic=ignore"},
      {{"unhandled_panic", "\"shutdown_runtime\""}, "current panic=shutdown"},
      {{"unhandled_panic", "\"Ignore\""},
       "No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and "
       "`shutdown_runtime`."},
      {{"unhandled_panic", "true"}, "Failed to parse value of `unhandled_panic` as string."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting.key) + " = " + c.setting.literal);
    // A test record defaults to the current-thread flavor, which start_paused and unhandled_panic
    // need for build to succeed.
    Configuration config(true, true);
    Status s = set(config, c.setting.key, c.setting.literal);
    if (!s) {
      EXPECT_EQ(s.error().message, c.expected);
      EXPECT_EQ(s.error().start, lit_span);
      EXPECT_EQ(s.error().end, lit_span);
      // A refused value leaves the record as it was.
      EXPECT_EQ(describe(config.build().value()), "current");
      continue;
    }
    auto built = config.build();
    // Stops here on failure, since value() below needs a successful result.
    ASSERT_TRUE(built.ok()) << built.error().message;
    EXPECT_EQ(describe(built.value()), c.expected);
  }
}

TEST(EntryConfig, WorkerThreadsTakeTheIntegerValueInAnyNotation) {
  // Every spelling has the value 4: the radix prefix is honoured (0b100 is 4), while underscores
  // and type suffixes don't change the number.
  for (const char* text : {"4", "4usize", "0x4", "0o4", "0b100", "0_4", "4u8"}) {
    // With for_test false and multi-thread available, the default flavor is multi_thread, the one
    // that accepts worker_threads.
    Configuration config(false, true);
    ASSERT_TRUE(set(config, "worker_threads", text).ok()) << text;
    EXPECT_EQ(describe(config.build().value()), "multi workers=4") << text;
  }
  Configuration config(false, true);
  // This is 2^64 - 1, the largest count that fits; the next number up is refused in the table
  // above.
  ASSERT_TRUE(set(config, "worker_threads", "18446744073709551615").ok());
  EXPECT_EQ(*config.build().value().worker_threads, UINT64_MAX);
}

TEST(EntryConfig, EachSettingIsAcceptedOnce) {
  // The second value is refused before it is looked at (even when it would
  // not convert) and the first one stays.
  const Setting firsts[] = {
      {"flavor", "\"current_thread\""}, {"worker_threads", "2"},           {"start_paused", "true"},
      {"crate", "\"alias\""},           {"unhandled_panic", "\"ignore\""},
  };
  for (const Setting& first : firsts) {
    SCOPED_TRACE(first.key);
    Configuration config(false, true);
    ASSERT_TRUE(set(config, first.key, first.literal).ok());
    // A character literal suits none of the five settings, so getting the "set multiple times"
    // message shows that the repeat is checked before the conversion. Span 9 differs from the
    // first value's span, which proves that the error points at the second one.
    Status again = set(config, first.key, "'x'", Span{9});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "`" + std::string(first.key) + "` set multiple times.");
    EXPECT_EQ(again.error().start, Span{9});
    EXPECT_EQ(again.error().end, Span{9});
  }
  // A failed first attempt sets nothing, so a later one is not a repeat.
  Configuration config(false, true);
  ASSERT_FALSE(set(config, "worker_threads", "0").ok());
  EXPECT_TRUE(set(config, "worker_threads", "3").ok());
  EXPECT_EQ(describe(config.build().value()), "multi workers=3");
}

TEST(EntryConfig, BuildResolvesTheFlavorAndRefusesSettingsThatDoNotFit) {
  // The two flags are the constructor arguments. In rows that expect success, `at` is never
  // compared and just holds the call site.
  struct Case {
    bool for_test;
    bool multi_thread_available;
    std::vector<Setting> settings;
    const char* expected;
    Span at;  // where a failure is reported
  };
  const Span cs = Span::call_site();
  // The flavor is settled before the other options are checked: multi_thread without its feature
  // gives the feature error even when start_paused would conflict too. Both feature errors point
  // at the call site, while an option that doesn't fit is reported at its own span. Being set at
  // all is what conflicts, so start_paused = false is refused on multi_thread just like true. The
  // order of settings doesn't matter: worker_threads given before flavor is still judged against
  // the final flavor. The hint names the test or main attribute according to for_test.
  const Case cases[] = {
      {false, true, {}, "multi", cs},
      {true, true, {}, "current", cs},
      {false,
       false,
       {},
       "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is "
       "disabled.",
       cs},
      {false, false, {{"flavor", "\"current_thread\""}}, "current", cs},
      {true,
       false,
       {{"flavor", "\"multi_thread\""}},
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.",
       cs},
      {true,
       false,
       {{"flavor", "\"multi_thread\""}, {"start_paused", "true"}},
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.",
       cs},
      {true,
       true,
       {{"worker_threads", "4"}},
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[morvel::test(flavor = \"multi_thread\")]`",
       lit_span},
      {false,
       true,
       {{"worker_threads", "4"}, {"flavor", "\"current_thread\""}},
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[morvel::main(flavor = \"multi_thread\")]`",
       lit_span},
      {false,
       true,
       {{"start_paused", "false"}},
       "The `start_paused` option requires the `current_thread` runtime flavor. Use "
       "`#[morvel::main(flavor = \"current_thread\")]`",
       lit_span},
      {true,
       true,
       {{"flavor", "\"multi_thread\""}, {"unhandled_panic", "\"ignore\""}},
       "The `unhandled_panic` option requires the `current_thread` runtime flavor. Use "
       "`#[morvel::test(flavor = \"current_thread\")]`",
       lit_span},
      {false,
       true,
       {{"flavor", "\"multi_thread\""}, {"worker_threads", "8"}, {"crate", "\"rt\""}},
       "multi workers=8 crate=rt",
       cs},
      {true,
       true,
       {{"unhandled_panic", "\"shutdown_runtime\""},
        {"start_paused", "true"},
        {"crate", "\"a::b\""}},
       "current paused=true panic=shutdown crate=a :: b",
       cs},
  };
  for (const Case& c : cases) {
    Configuration config(c.for_test, c.multi_thread_available);
    std::string trace = c.for_test ? "test" : "main";
    for (const Setting& s : c.settings) {
      trace += std::string(" ") + s.key + "=" + s.literal;
      // The setters must accept even combinations that build will refuse, since they don't look at
      // each other's values.
      ASSERT_TRUE(set(config, s.key, s.literal).ok()) << trace;
    }
    SCOPED_TRACE(trace);
    auto built = config.build();
    // No expected error text looks like a describe() string, so a case that succeeds or fails
    // unexpectedly still fails its comparison.
    if (built.ok()) {
      EXPECT_EQ(describe(built.value()), c.expected);
    } else {
      EXPECT_EQ(built.error().message, c.expected);
      EXPECT_EQ(built.error().start, c.at);
      EXPECT_EQ(built.error().end, c.at);
    }
    // build reads the record only: a second call gives the same answer.
    auto again = config.build();
    EXPECT_EQ(again.ok(), built.ok());
  }
}

// The first constructor argument picks the name, true for test and false for main; the same names
// appear in the hints of build's errors.
TEST(EntryConfig, MacroNameFollowsTheAttribute) {
  EXPECT_EQ(Configuration(true, false).macro_name(), "morvel::test");
  EXPECT_EQ(Configuration(false, true).macro_name(), "morvel::main");
}

TEST(EntryConfig, FallbackIsAFreshTestConfiguration) {
  EXPECT_EQ(describe(fallback_config()), "current");
  // The line above pins the literal result; this one ties the fallback to a test record with no
  // settings, so a change to those defaults must reach both.
  EXPECT_EQ(describe(fallback_config()), describe(Configuration(true, true).build().value()));
}

TEST(EntryConfig, CratePathTokensCarryTheLiteralSpan) {
  Configuration config(true, true);
  // The literal's own tokens carry lit_span, 7, while the setter is given 5. The path tokens must
  // come out with 5, so the setter's argument wins over the span inside the literal.
  ASSERT_TRUE(config.set_crate_name(lit("\"::a::b\""), Span{5}).ok());
  FinalConfig built = config.build().value();
  ASSERT_TRUE(built.crate_name.has_value());
  EXPECT_TRUE(built.crate_name->leading_colon);
  // Without this check an empty token list would let the loop below pass without comparing
  // anything.
  ASSERT_FALSE(built.crate_name->tokens.empty());
  for (const TokenTree& t : built.crate_name->tokens) EXPECT_EQ(t.span(), Span{5});
}

TEST(EntryConfig, UnclassifiedLiteralIsTakenAsWritten) {
  // Built by hand instead of through lit, to fix the kind as Verbatim. The value has no quotes
  // around it, and parse_string must return it unchanged rather than refuse it for not being a
  // string literal.
  Lit verbatim;
  verbatim.kind = LitKind::Verbatim;
  verbatim.value = "current_thread";
  auto text = morvel::entry::parse_string(verbatim, lit_span, "flavor");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "current_thread");
}

}  // namespace
