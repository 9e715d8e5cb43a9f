/*
 * Checks how a function item is taken apart into attributes, signature and statement runs, and how
 * it is put together again. Sources are parsed from numbered tokens, so the tests can follow a
 * token by its span from the input into a run or the printed body. The split works on tokens
 * alone: semicolons at the top level of the block end runs, and the body's syntax is not judged.
 * The last test covers items that are refused, with the message and the token where the error
 * starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/item_fn.h"
#include "support/numbered.h"
#include "support/text.h"
#include "tokens/error.h"

namespace {

using morvel::entry::ItemFn;
using morvel::testing::numbered;
using namespace morvel::tokens;

std::string runs(const ItemFn& f) {
  std::string out;
  for (const TokenStream& s : f.statements) {
    // Non-empty text stands for "not the first run", which works because runs are never empty; the
    // split test asserts that separately.
    if (!out.empty()) out += " | ";
    out += to_string(s);
  }
  return out;
}

// gtest's `ASSERT` macros need a void function, so a failed parse is recorded with `EXPECT` and an
// empty `ItemFn` is returned. Callers therefore check sizes before they index.
ItemFn parse_ok(std::string_view source) {
  auto r = ItemFn::parse(numbered(source));
  EXPECT_TRUE(r.ok()) << source << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : ItemFn{};
}

TEST(EntryItemFn, SplitsTheBlockAtTopLevelSemicolons) {
  struct Case {
    const char* block;
    const char* runs;  // runs as to_string prints them, joined by " | "
  };
  // A closing brace does not end a run: `if c { f(); } g();` stays one run, and the `;` inside the
  // braces is not a split point. In `a;; b` the second `;` becomes a run of its own, giving three
  // runs.
  const Case cases[] = {
      {"{}", ""},
      {"{ let a = 1; a + 1 }", "let a = 1 ; | a + 1"},
      {"{ if c { f(); } g(); h() }", "if c {f () ;} g () ; | h ()"},
      {"{ ; a; }", "; | a ;"},
      {"{ a;; b }", "a ; | ; | b"},
      {"{ x.await? }", "x . await ?"},
      {"{ let v = [1; 4]; (a; b) }", "let v = [1 ; 4] ; | (a ; b)"},
      {"{ let x = 1; #![allow(unused)] x }", "let x = 1 ; | #! [allow (unused)] x"},
      // A syntax error in the body is not ours to report.
      {"{ let = = ; fn }", "let = = ; | fn"},
  };
  for (const Case& c : cases) {
    std::string source = std::string("async fn f() ") + c.block;
    ItemFn f = parse_ok(source);
    EXPECT_EQ(runs(f), c.runs) << c.block;
    // Every run is non-empty and only its last token may be a `;`.
    for (const TokenStream& s : f.statements) {
      ASSERT_FALSE(s.empty()) << c.block;
      // The bound `i + 1 < s.size()` leaves out the last token, the one place where a `;` may
      // stand.
      for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_FALSE(s[i].is_punct(';')) << c.block;
    }
  }
}

TEST(EntryItemFn, SemicolonsEndRunsAloneAndKeepTheirSpan) {
  // `;;` arrives Joint then Alone.
  ItemFn f = parse_ok("async fn f() { a;; }");
  ASSERT_EQ(f.statements.size(), 2u);
  const TokenTree& first = f.statements[0].back();
  EXPECT_TRUE(first.is_punct(';'));
  // The first `;` arrived Joint because another followed it. Now that it closes its own run, it
  // must be Alone.
  EXPECT_EQ(first.spacing(), Spacing::Alone);
  EXPECT_EQ(first.span(), Span{7});  // async fn f () { a ;
}

TEST(EntryItemFn, InnerAttributesOpenTheBlockOnly) {
  ItemFn f = parse_ok(
      "#[a] #[b] pub(crate) async fn f<T>(x: T) -> u8 where T: Copy "
      "{ #![c] #![allow(clippy::expect_used)] let x = 1; #![d] x }");
  ASSERT_EQ(f.outer_attributes.size(), 2u);
  ASSERT_EQ(f.inner_attributes.size(), 2u);
  // `#![d]` follows a statement, so it stays in the run as ordinary tokens and is missing from the
  // names below.
  EXPECT_EQ(runs(f), "let x = 1 ; | #! [d] x");
  std::vector<std::string> names;
  // `attrs()` yields the outer attributes before the inner ones. Printing just the path drops the
  // arguments, so `allow(clippy::expect_used)` gives `allow`.
  for (const auto* a : f.attrs()) names.push_back(std::string(to_string(a->meta.path.tokens)));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "allow"}));
}

TEST(EntryItemFn, PrintsInnerAttributesAsOuterAfterTheFunctionsOwn) {
  ItemFn f = parse_ok("#[a] async fn f() { #![allow(clippy::expect_used)] let x = 1; }");
  TokenStream generated = TokenStream::parse("#[g]");
  TokenStream body;
  // The body is printed to its own stream first, because `into_tokens` is called on the moved
  // function.
  morvel::entry::print(f.body(), body);
  TokenStream out = std::move(f).into_tokens(generated, body, TokenStream::parse("tail"));
  // The braces are doubled because the printed body brings its own pair, and the function's new
  // block encloses both it and the tail.
  EXPECT_EQ(to_string(out),
            to_string(TokenStream::parse(
                "#[a] #[allow(clippy::expect_used)] #[g] async fn f() { { let x = 1; } tail }")));
}

TEST(EntryItemFn, BodyKeepsTheBraceSpanAndTheStatementTokens) {
  // async=1 fn=2 f=3 ()=4 {}=5 let=6 ...
  ItemFn f = parse_ok("async fn f() { let x = (1, [2]); x }");
  TokenStream out;
  morvel::entry::print(f.body(), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].is_group(Delimiter::Brace));
  EXPECT_EQ(out[0].span(), Span{5});
  const TokenStream& inner = out[0].stream();
  // The two runs are joined again: `let x = (1, [2]);` gives five trees and the final `x` the
  // sixth. A group counts as one tree here, but its contents take numbers too.
  ASSERT_EQ(inner.size(), 6u);
  EXPECT_EQ(inner[0].span(), Span{6});
  EXPECT_EQ(inner[3].span(), Span{9});  // the (1, [2]) group, whole
  EXPECT_EQ(to_string(inner), "let x = (1 , [2]) ; x");
}

TEST(EntryItemFn, RefusesWhatIsNotOneFunction) {
  struct Case {
    const char* item;
    const char* message;  // empty: the parser's own wording
    const char* at;       // the token the error starts at
  };
  // A null or empty `at` skips the position check; input that ends too early has no token to point
  // at.
  const Case cases[] = {
      {"async fn f() {} struct S;", "unexpected token", "struct"},
      {"async fn f()", "unexpected end of input, expected curly braces", ""},
      {"async fn f() -> u8;", "expected curly braces", ";"},
      {"struct S;", "", "struct"},
      {"const X: u8 = 1;", "", nullptr},
  };
  for (const Case& c : cases) {
    TokenStream item = numbered(c.item);
    auto r = ItemFn::parse(item);
    // `r.error()` is read below, so a parse that succeeds has to stop the test here.
    ASSERT_FALSE(r.ok()) << c.item;
    if (*c.message) {
      EXPECT_EQ(r.error().message, c.message) << c.item;
    }
    if (c.at && *c.at) {
      EXPECT_EQ(morvel::testing::token_at(r.error().start, {&item}), c.at) << c.item;
    }
  }
}

}  // namespace
