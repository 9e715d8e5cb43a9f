/*
 * Runs the `main` and `test` attribute expansions on small token streams and checks the tokens,
 * messages and spans that come back. Most of the checks are tables of rows: a row's source text is
 * turned into streams, expanded, and the result is searched for `compile_error` invocations.
 * Numbered spans tie an error back to the input tokens it covers, and expected functions are
 * rebuilt with `ItemFn::parse` and `parse_knobs`. The last two tests enter through the C functions
 * instead, where a host supplies the contents of token groups and the returned buffer must be
 * given back with `morvel_free`.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/config.h"
#include "entry/entry.h"
#include "entry/item_fn.h"
#include "entry/knobs.h"
#include "entry/lowercase.h"
#include "frame.h"
#include "support/fake_host.h"
#include "support/numbered.h"
#include "support/text.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "tokens/codec.h"

namespace {

using morvel::testing::numbered;
using morvel::testing::token_at;
using namespace morvel::tokens;

// Pairs an entry function with the flag passed as its third argument. The `Rt` variants pass
// false, under which the multi-thread flavor is reported as unavailable.
enum class Entry { Main, MainRt, Test, TestRt };

TokenStream run(Entry e, TokenStream args, TokenStream item) {
  switch (e) {
    case Entry::Main:
      return morvel::entry::main(std::move(args), std::move(item), true);
    case Entry::MainRt:
      return morvel::entry::main(std::move(args), std::move(item), false);
    case Entry::Test:
      return morvel::entry::test(std::move(args), std::move(item), true);
    case Entry::TestRt:
      return morvel::entry::test(std::move(args), std::move(item), false);
  }
  // Each enumerator returns inside the switch, so this covers just a value outside the enum and
  // keeps a return on every path.
  return {};
}

// The answer goes to `parse_knobs` as its test flag, so it has to agree with the function that
// `run` picks; otherwise the expected fallback would get the wrong wrapper.
bool for_test(Entry e) { return e == Entry::Test || e == Entry::TestRt; }

// The compile-error invocations at the top level of `out`: where each starts
// (index of its first `:`).
std::vector<size_t> compile_errors(const TokenStream& out) {
  std::vector<size_t> at;
  // An invocation spans eight trees: `:` `:` `core` `:` `:` `compile_error` at offsets 0 to 5, and
  // the group with the message at offset 7. The bound therefore lets callers read `out[at + 7]`.
  // Adding to `i` rather than subtracting from the size keeps streams shorter than eight trees
  // from wrapping around; they give an empty result.
  for (size_t i = 0; i + 7 < out.size(); ++i) {
    if (out[i].is_punct(':') && out[i + 2].is_ident("core") &&
        out[i + 5].is_ident("compile_error")) {
      at.push_back(i);
    }
  }
  return at;
}

// One row of the error table. An empty `from` skips the span check, `<call site>` stands for a
// span that belongs to no input token, and a group is named by its delimiters, as in `(...)`.
struct Case {
  Entry entry;
  const char* args;
  const char* item;
  // The one reported error, or nullptr when the expansion succeeds. An empty
  // message accepts the parser's own wording.
  const char* message;
  const char* from;  // the tokens the error starts and ends at
  const char* to;
};

// The shared tail of the unknown-key messages. Rows write `@` in its place and `expand_unknown`
// fills it in; the order of the keys is part of the expected text.
constexpr const char* unknown =
    "is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, "
    "`unhandled_panic`";

// A row with an empty message still has to produce exactly one error and the fallback function;
// just the wording is left open. Rows with two mistakes pin down which one is reported:
// `worker_threads = 0, flavor = "nope"` must name the `0`, so the bad flavor goes unmentioned.
const Case cases[] = {
    // The function's own checks come first and keep the arguments unread.
    {Entry::Main, "", "fn main() {}",
     "the `async` keyword is missing from the function declaration", "fn", "fn"},
    {Entry::Main, "flavor = \"bad\"", "fn main() {}",
     "the `async` keyword is missing from the function declaration", "fn", "fn"},
    {Entry::Main, "worker_threads = oops", "async fn main(x: u8) {}",
     "the main function cannot accept arguments", "main", "main"},
    {Entry::Main, "", "async fn run(x: u8) {}", nullptr, "", ""},
    // Parameters that `cfg` may remove are left to the compiler.
    {Entry::Main, "", "async fn main(#[cfg(any())] x: u8, #[cfg_attr(a, cfg(b))] y: u8) {}",
     nullptr, "", ""},
    {Entry::Main, "", "async fn main(#[cfg(any())] x: u8, #[cfg_attr(a, allow(b))] y: u8) {}",
     "the main function cannot accept arguments", "main", "main"},
    {Entry::Test, "", "#[test] async fn t() {}",
     "second test attribute is supplied, consider removing or changing the order of your test "
     "attributes",
     "#", "[...]"},
    {Entry::Test, "flavor = \"bad\"", "async fn t() { #![test] }",
     "second test attribute is supplied, consider removing or changing the order of your test "
     "attributes",
     "#", "[...]"},
    {Entry::Test, "", "async fn main(x: u8) {}", nullptr, "", ""},
    // Argument forms.
    {Entry::Main, "multi_thread", "async fn main() {}",
     "Set the runtime flavor with #[morvel::main(flavor = \"multi_thread\")].", "multi_thread",
     "multi_thread"},
    {Entry::Test, "Single_Threaded", "async fn t() {}",
     "Set the runtime flavor with #[morvel::test(flavor = \"current_thread\")].", "Single_Threaded",
     "Single_Threaded"},
    {Entry::Main, "threaded_scheduler", "async fn main() {}",
     "Set the runtime flavor with #[morvel::main(flavor = \"multi_thread\")].",
     "threaded_scheduler", "threaded_scheduler"},
    {Entry::Main, "worker_threads", "async fn main() {}",
     "The `worker_threads` attribute requires an argument.", "worker_threads", "worker_threads"},
    {Entry::Main, "CRATE", "async fn main() {}", "The `crate` attribute requires an argument.",
     "CRATE", "CRATE"},
    {Entry::Main, "Foo", "async fn main() {}", "Unknown attribute foo @.", "Foo", "Foo"},
    {Entry::Main, "Foo = 1", "async fn main() {}", "Unknown attribute foo @", "Foo", "1"},
    {Entry::Main, "a::b", "async fn main() {}", "Must have specified ident", "a", "b"},
    {Entry::Main, "a::flavor = \"current_thread\"", "async fn main() {}",
     "Must have specified ident", "a", "\"current_thread\""},
    {Entry::Main, "flavor(\"current_thread\")", "async fn main() {}",
     "Unknown attribute inside the macro", "flavor", "(...)"},
    {Entry::Main, "flavor = current_thread", "async fn main() {}", "Must be a literal",
     "current_thread", "current_thread"},
    {Entry::Main, "foo = bar + 1", "async fn main() {}", "Must be a literal", "bar", "1"},
    {Entry::Main, "worker_threads = (4)", "async fn main() {}", "Must be a literal", "(...)",
     "(...)"},
    {Entry::Main, "core_threads = 4", "async fn main() {}",
     "Attribute `core_threads` is renamed to `worker_threads`", "core_threads", "4"},
    {Entry::Main, "FLAVOR = \"current_thread\", Worker_Threads = 1", "async fn main() {}",
     "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
     "`#[morvel::main(flavor = \"multi_thread\")]`",
     "1", "1"},
    {Entry::Main, "flavor = \"Current_Thread\"", "async fn main() {}",
     "No such runtime flavor `Current_Thread`. The runtime flavors are `current_thread` and "
     "`multi_thread`.",
     "\"Current_Thread\"", "\"Current_Thread\""},
    // The first error ends the walk.
    {Entry::Main, "worker_threads = 0, flavor = \"nope\"", "async fn main() {}",
     "`worker_threads` may not be 0.", "0", "0"},
    {Entry::Main, "flavor = \"current_thread\", flavor = \"multi_thread\"", "async fn main() {}",
     "`flavor` set multiple times.", "\"multi_thread\"", "\"multi_thread\""},
    {Entry::Main, "flavor = \"multi_thread\", worker_threads = 0", "async fn main() {}",
     "`worker_threads` may not be 0.", "0", "0"},
    {Entry::Main, "crate = \"other\", flavor = \"bad\"", "async fn main() {}",
     "No such runtime flavor `bad`. The runtime flavors are `current_thread` and `multi_thread`.",
     "\"bad\"", "\"bad\""},
    // A stream that is not an argument list.
    {Entry::Main, "worker_threads = 2 flavor", "async fn main() {}", "", "", ""},
    {Entry::Main, "worker_threads = 2,", "async fn main() {}", nullptr, "", ""},
    // Availability of the multi-thread flavor.
    {Entry::MainRt, "", "async fn main() {}",
     "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is "
     "disabled.",
     "<call site>", "<call site>"},
    {Entry::MainRt, "flavor = \"current_thread\"", "async fn main() {}", nullptr, "", ""},
    {Entry::TestRt, "flavor = \"multi_thread\"", "async fn t() {}",
     "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.", "<call site>",
     "<call site>"},
    {Entry::Test, "flavor = \"multi_thread\"", "async fn t() {}", nullptr, "", ""},
    {Entry::Test, "worker_threads = 4", "async fn t() {}",
     "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
     "`#[morvel::test(flavor = \"multi_thread\")]`",
     "4", "4"},
    // Keys are lower-cased as Unicode text.
    {Entry::Main, "ÄRGER = 1", "async fn main() {}", "Unknown attribute ärger @", "ÄRGER", "1"},
};

std::string expand_unknown(std::string message) {
  // Replaces the first `@` and keeps what follows it. `Unknown attribute foo @.` thus ends in a
  // period after the key list, as expected for a bare key, while the `key = value` form has none.
  // A message without `@` passes through unchanged.
  if (size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, unknown);
  return message;
}

// For a failing row the output must be the function built from the fallback configuration,
// followed by one error. The function part is compared as text, so its spans are not checked here.
TEST(EntryDriver, ReportsOneErrorAtItsTokensAndKeepsAFallbackFunction) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "` on `" + c.item + "`");
    uint32_t next = 0;
    // `next` receives the first number the arguments did not use and the item continues from
    // there. With `Foo = 1` the arguments take 1 to 3 and the item starts at 4, so a span names
    // one token across both streams and `token_at` can search them together.
    TokenStream args = numbered(c.args, 1, &next);
    TokenStream item = numbered(c.item, next);
    // Both streams are passed as lvalues, so `run` consumes copies. The originals are needed below
    // to look up spans and to parse the item again.
    TokenStream out = run(c.entry, args, item);
    std::vector<size_t> errors = compile_errors(out);
    if (c.message == nullptr) {
      EXPECT_TRUE(errors.empty()) << to_string(out);
      continue;
    }
    // This has to stop the test, because `errors[0]` is read next. It also ends the loop, so rows
    // after a failing one do not run.
    ASSERT_EQ(errors.size(), 1u) << to_string(out);
    const size_t e = errors[0];
    // Besides fixing the position, this guarantees that `out[e + 7]`, the group read next, exists.
    ASSERT_EQ(e + 8, out.size()) << "the error comes last";
    const TokenTree& message = out[e + 7].stream()[0];
    if (*c.message) {
      // The message is a string literal token, so its text includes the quotes and escapes. The
      // expected text goes through `quote_string` to match, which matters for messages such as
      // `flavor = "multi_thread"`.
      EXPECT_EQ(message.text(), quote_string(expand_unknown(c.message)));
    }
    if (*c.from) {
      // The error's range is carried by two trees: the first `:` has the span where it starts and
      // the group has the span where it ends. For `Foo = 1` these are `Foo` and `1`.
      EXPECT_EQ(token_at(out[e].span(), {&args, &item}), c.from);
      EXPECT_EQ(token_at(out[e + 7].span(), {&args, &item}), c.to);
    }
    // Before the error: the function as the fallback configuration makes it.
    TokenStream function;
    for (size_t i = 0; i < e; ++i) function.push(out[i]);
    auto parsed = morvel::entry::ItemFn::parse(item);
    // Holds even for `fn main() {}`, so a missing `async` is not an error of `ItemFn::parse`; it
    // is found after the item has been parsed.
    ASSERT_TRUE(parsed.ok());
    TokenStream fallback = morvel::entry::parse_knobs(std::move(parsed).value(), for_test(c.entry),
                                                      morvel::entry::fallback_config());
    EXPECT_EQ(to_string(function), to_string(fallback));
  }
}

// Checks accepted arguments by looking for the builder calls they should lead to. With no
// arguments `main` gets the multi-thread builder and `test` the current-thread one.
TEST(EntryDriver, SettingsReachTheBuilder) {
  struct Ok {
    Entry entry;
    const char* args;
    const char* chain;
  };
  // The chain follows the builder's order, not the order of the arguments: `unhandled_panic` is
  // given first in the last row but is called after `start_paused`. Numbers are rewritten as well,
  // so `0x10` is expected as `16usize`.
  const Ok oks[] = {
      {Entry::Main, "", "morvel::runtime::Builder::new_multi_thread().enable_all()"},
      {Entry::Test, "", "morvel::runtime::Builder::new_current_thread().enable_all()"},
      {Entry::Main, "worker_threads = 4usize", "new_multi_thread().worker_threads(4usize)"},
      {Entry::Main, "flavor = \"multi_thread\", worker_threads = 0x10",
       "new_multi_thread().worker_threads(16usize).enable_all()"},
      {Entry::Test,
       "unhandled_panic = \"ignore\", start_paused = true, crate = \"rt\", flavor = "
       "\"current_thread\"",
       "rt::runtime::Builder::new_current_thread().start_paused(true).unhandled_panic(rt::runtime::"
       "UnhandledPanic::Ignore).enable_all()"},
  };
  for (const Ok& c : oks) {
    TokenStream out =
        run(c.entry, TokenStream::parse(c.args),
            TokenStream::parse(for_test(c.entry) ? "async fn t() {}" : "async fn main() {}"));
    std::string text(to_string(out));
    // The fallback function contains a builder chain too, so finding the chain below would not by
    // itself prove that the arguments were accepted.
    EXPECT_TRUE(compile_errors(out).empty()) << text;
    // The expected chain is parsed and printed like the output, so both sides have the same
    // spacing and a plain substring search works.
    EXPECT_NE(text.find(to_string(TokenStream::parse(c.chain))), std::string::npos)
        << c.args << "\n"
        << text;
  }
}

TEST(EntryDriver, WhatIsNotAFunctionComesBackUnchanged) {
  for (const char* item : {"struct S;", "async fn main() {} fn extra() {}"}) {
    // Numbered spans let the loop below notice a tree that has the same text but was made anew.
    TokenStream in = numbered(item);
    // The arguments are not looked at: not even this unknown key is reported.
    TokenStream out = morvel::entry::main(TokenStream::parse("nonsense = 1"), in, true);
    std::vector<size_t> errors = compile_errors(out);
    ASSERT_EQ(errors.size(), 1u) << to_string(out);
    // The input's trees keep indexes 0 to n - 1 and the error starts at n. For `struct S;` that is
    // index 3.
    ASSERT_EQ(errors[0], in.size());
    TokenStream head;
    for (size_t i = 0; i < in.size(); ++i) {
      head.push(out[i]);
      // Spans are compared for top-level trees; the contents of groups are covered by the text
      // comparison after the loop.
      EXPECT_EQ(out[i].span(), in[i].span());
    }
    EXPECT_EQ(to_string(head), to_string(in));
  }
}

TEST(EntryDriver, TestAttributePaths) {
  struct Case {
    const char* attribute;
    bool is_test;
  };
  // The accepted forms are a bare `test` and a four-segment prelude path under `core` or `std`,
  // with or without a leading `::`. The last `std` row shows that the third segment may be any
  // name. Arguments, a value, extra segments or the raw identifier `r#test` turn a match into a
  // refusal.
  const Case cases[] = {
      {"#[test]", true},
      {"#[core::prelude::v1::test]", true},
      {"#[::core::prelude::v1::test]", true},
      {"#[std::prelude::v1::test]", true},
      {"#[std::prelude::rust_2024::test]", true},
      {"#[::std::prelude::anything::test]", true},
      {"#[::test]", false},
      {"#[std::test]", false},
      {"#[test(x)]", false},
      {"#[test = \"x\"]", false},
      {"#[morvel::test]", false},
      {"#[core::prelude::v1::other]", false},
      {"#[alloc::prelude::v1::test]", false},
      {"#[core::prelude::v1::test::more]", false},
      {"#[r#test]", false},
  };
  for (const Case& c : cases) {
    TokenStream s = TokenStream::parse(c.attribute);
    morvel::syntax::Cursor cursor(s);
    auto attrs = morvel::syntax::parse_outer_attributes(cursor);
    // The `&&` keeps `attrs->size()` from being evaluated on a failed parse, and stopping here
    // protects the `front()` below.
    ASSERT_TRUE(attrs.ok() && attrs->size() == 1) << c.attribute;
    EXPECT_EQ(morvel::entry::is_test_attribute(attrs->front()), c.is_test) << c.attribute;
  }
}

TEST(EntryDriver, OnlyTheFirstTestAttributeIsReported) {
  // #=1 []=2 core=3 ... the first attribute, outer before inner.
  TokenStream item = numbered("#[core::prelude::v1::test] #[test] async fn t() { #![test] }");
  TokenStream out = morvel::entry::test({}, item, true);
  std::vector<size_t> errors = compile_errors(out);
  ASSERT_EQ(errors.size(), 1u);
  // The range runs from the `#` to the bracket group of the outer path attribute, although two
  // more test attributes follow it.
  EXPECT_EQ(out[errors[0]].span(), Span{1});
  EXPECT_EQ(out[errors[0] + 7].span(), Span{2});
}

TEST(EntryDriver, LowerCasesKeysAsUnicodeText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Several rows rule out mapping one character at a time. A capital sigma becomes `ς` at the end
  // of a word and `σ` elsewhere, and in `ΑΣ_Α` the underscore ends the word. `İ` turns into two
  // code points, growing from two bytes to three in UTF-8.
  const Case cases[] = {
      {"WORKER_Threads", "worker_threads"},
      {"ÄRGER", "ärger"},
      {"ΟΔΟΣ", "οδος"},
      {"ΣΑ", "σα"},
      {"ΑΣ_Α", "ας_α"},
      {"İx", "i\u0307x"},
      {"ǅ", "ǆ"},
      {"Ⅻ", "ⅻ"},
      {"𐐀", "𐐨"},
  };
  for (const Case& c : cases) EXPECT_EQ(morvel::entry::to_lowercase(c.in), c.out) << c.in;
}

// Goes through the C ABI as the compiler binding does, counting which groups
// the core asks the host to open.
TEST(EntryDriver, BodyGroupsStayWithTheHost) {
  morvel::testing::FakeHost host;
  // These arguments contain no group, so the fetches counted below come from the item alone.
  TokenStream args = TokenStream::parse("flavor = \"current_thread\"");
  TokenStream item =
      TokenStream::parse("async fn main() { let a = (1, [2, {3}]); f({ x; y }); if c { g(); } a }");
  auto a = host.hand_over(args);
  auto i = host.hand_over(item);
  MorvelOutput o = morvel_main(a.data(), a.size(), i.data(), i.size(), host.host());
  // On a panic the buffer holds message text instead of tokens, so the status must be known before
  // the bytes are decoded.
  ASSERT_EQ(o.status, MorvelTokens);
  // The buffer has to be decoded before `morvel_free` releases it; `out` is what the later checks
  // use.
  TokenStream out = host.take(o.data, o.size);
  morvel_free(o.data);
  // The parameter list and the body are read, the body as its shape only;
  // nothing nested in the body is.
  EXPECT_EQ(host.fetches(), 2u);
  EXPECT_EQ(host.shape_fetches(), 1u);
  // The nested groups were not opened by the core, yet they must reach the output with their
  // contents and in their place.
  EXPECT_NE(to_string(out).view().find(to_string(
                TokenStream::parse("{ let a = (1, [2, {3}]); f({ x; y }); if c { g(); } a }"))),
            std::string::npos)
      << to_string(out);
}

// What the host cannot deliver, a group it refuses or bytes that do not
// decode, makes the expansion a panic with the reason, whatever the row made
// of the empty group left in its place.
TEST(EntryDriver, WhatTheHostCannotDeliverIsAPanic) {
  // Static storage lets the captureless lambda below name the array and still convert to a plain
  // function pointer. It also keeps the bytes alive after the callback returns.
  static const uint8_t garbage[] = {1, 0, 0, 0};
  // A nonzero result refuses the group, and the output pointers are left unset.
  const MorvelHost refusing{
      nullptr, [](void*, uint32_t, uint32_t, const uint8_t**, size_t*) { return int32_t{1}; }};
  // Reports success with zero but hands over bytes that do not decode, so the failure shows up
  // when the group is decoded rather than in the callback's result.
  const MorvelHost garbling{nullptr,
                            [](void*, uint32_t, uint32_t, const uint8_t** data, size_t* size) {
                              *data = garbage;
                              *size = sizeof garbage;
                              return int32_t{0};
                            }};
  const std::string refused = "the compiler could not hand over a token group";
  const std::string malformed = "malformed token stream from the compiler";
  morvel::testing::FakeHost host;
  auto args = host.hand_over(TokenStream::parse("flavor = \"current_thread\""));
  auto item = host.hand_over(TokenStream::parse("async fn main() { x }"));
  auto branches = host.hand_over(TokenStream::parse("(_ _)"));
  // The same undecodable bytes, this time used as a whole argument or item buffer while the host
  // itself works.
  const Vec<uint8_t> bad{1, 0, 0, 0};
  // The buffers are held by reference and must outlive the table. `attribute` picks the function
  // to call; when it is false, `args` is not passed on and merely fills the field.
  struct Case {
    const char* name;
    const Vec<uint8_t>& args;
    const Vec<uint8_t>& input;
    const MorvelHost* host;
    std::string message;
    bool attribute;
  } cases[] = {
      {"refused body", args, item, &refusing, refused, true},
      {"garbled body", args, item, &garbling, malformed, true},
      {"garbled arguments", bad, item, host.host(), malformed, true},
      {"garbled item", args, bad, host.host(), malformed, true},
      {"refused branches", args, branches, &refusing, refused, false},
      {"garbled input", args, bad, host.host(), malformed, false},
  };
  for (const Case& c : cases) {
    MorvelOutput o =
        c.attribute
            ? morvel_main(c.args.data(), c.args.size(), c.input.data(), c.input.size(), c.host)
            : morvel_select_priv_declare_output_enum(c.input.data(), c.input.size(), c.host);
    // A mismatch must not leave the loop body here, since the buffer still has to be freed; hence
    // `EXPECT` and not `ASSERT`.
    EXPECT_EQ(o.status, MorvelPanic) << c.name;
    // The message is read by its size, so no terminating zero is relied on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.data), o.size), c.message) << c.name;
    morvel_free(o.data);
  }
}

}  // namespace
