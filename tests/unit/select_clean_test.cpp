/*
 * Checks that cleaning a pattern removes its `ref` and `mut` markers and leaves the other tokens
 * alone. Tables of pattern text are turned into token streams and passed to `clean_pattern_macro`,
 * and the result is compared both as printed text and token by token with the input. One test
 * instead parses a pattern and calls `clean_pattern` on the tree, looking at the flags directly.
 * The last one feeds in extreme nesting and expects an error in place of a pattern.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "select/select.h"
#include "syntax_fixture.h"

namespace morvel::select {
namespace {

using syntax::fixture::numbered;
using syntax::fixture::span_ids;
using tokens::Delimiter;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Every token in source order, groups included, with its span and text.
void flatten(const TokenStream& s, std::vector<std::pair<uint32_t, std::string>>& out) {
  for (const TokenTree& t : s) {
    if (t.is_group()) {
      // The group gets its own entry ahead of its contents, so a changed delimiter or group span
      // shows up as a difference too.
      out.emplace_back(t.span().id, "group" + std::to_string(int(t.delimiter())));
      flatten(t.stream(), out);
    } else {
      out.emplace_back(t.span().id, tokens::to_string(t));
    }
  }
}

// The output must be the input with some `ref`/`mut` tokens left out: the
// same tokens with the same spans, in the same order, nothing added.
void expect_input_minus_markers(const TokenStream& in, const TokenStream& out) {
  std::vector<std::pair<uint32_t, std::string>> a, b;
  flatten(in, a);
  flatten(out, b);
  // `j` marks the next output token still to be matched and moves only on an equal span and text.
  // For `ref mut x` giving `x`, the two markers leave `j` at 0 and `x` takes it to 1, the output's
  // size. An added or reordered token is never matched, so `j` stops short of the end.
  size_t j = 0;
  for (const auto& token : a) {
    if (j < b.size() && b[j] == token) {
      ++j;
    } else {
      EXPECT_TRUE(token.second == "ref" || token.second == "mut")
          << "dropped " << token.second << " from " << tokens::to_string(in);
    }
  }
  EXPECT_EQ(j, b.size()) << "added tokens to " << tokens::to_string(in);
}

TEST(SelectCleanPattern, RemovesBindingMarkers) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: comes back unchanged
  };
  const Case cases[] = {
      {"ref mut x", "x"},
      {"ref x", "x"},
      {"mut x", "x"},
      {"x", nullptr},
      {"Some(ref mut v)", "Some(v)"},
      {"&mut (a, ref b)", "&(a, b)"},
      {"&ref x", "&x"},
      {"&&mut x", "&&x"},
      {"&mut &mut x", "& &x"},
      {"Point { ref x, y: mut z, .. }", "Point { x, y: z, .. }"},
      {"E::V { 0: ref mut a, #[cfg(x)] ref b }", "E::V { 0: a, #[cfg(x)] b }"},
      {"[ref first, .., mut last]", "[first, .., last]"},
      {"[ref a, ref mut rest @ ..]", "[a, rest @ ..]"},
      {"ref whole @ Some(ref inner)", "whole @ Some(inner)"},
      {"mut n @ 1..=5", "n @ 1..=5"},
      {"Some(A(ref x) | B(ref x))", "Some(A(x) | B(x))"},
      {"Some(| A(ref x) | B(ref x))", "Some(| A(x) | B(x))"},
      {"(ref x)", nullptr},
      {"(ref x,)", "(x,)"},
      {"(ref a, (ref b), (mut c,))", "(a, (ref b), (c,))"},
      {"Some((ref x))", nullptr},
      {"<T as Tr>::Assoc(ref x)", "<T as Tr>::Assoc(x)"},
      {"S::<u8> { a: [ref b, ..] }", "S::<u8> { a: [b, ..] }"},
      {"1..=5", nullptr},
      {"None", nullptr},
      {"_", nullptr},
      {"..", nullptr},
      {"-1", nullptr},
      {"m!(ref x)", nullptr},
      {"Some(m!(ref x))", nullptr},
      {"const { ref_x }", nullptr},
      {"box ref x", nullptr},
      // Not one pattern in the single form: returned as it came.
      {"A(ref x) | B(ref x)", nullptr},
      {"| ref x", nullptr},
      {"Some(ref x) extra", nullptr},
      {"ref x: u8", nullptr},
      {"1 +", nullptr},
      {"", nullptr},
      {"ref", nullptr},
      {"ref mut", nullptr},
      {"ref ref x", nullptr},
  };
  for (const Case& k : cases) {
    TokenStream in = numbered(k.input);
    TokenStream out = clean_pattern_macro(in);
    const char* expected = k.expected ? k.expected : k.input;
    // The expected text is parsed and printed the same way as the output, so the table need not
    // copy the printer's spacing.
    EXPECT_EQ(tokens::to_string(out), tokens::to_string(TokenStream::parse(expected))) << k.input;
    // Equal text would not reveal tokens rebuilt with other spans, so an unchanged result must
    // match in span ids as well.
    if (k.expected == nullptr) {
      EXPECT_EQ(span_ids(out), span_ids(in)) << k.input;
    }
    expect_input_minus_markers(in, out);
  }
}

TEST(SelectCleanPattern, CleansInsideAFragmentGroup) {
  // `select!` hands its `$p:pat` over in an invisible group.
  for (auto [input, expected] :
       {std::pair{"ref mut x", "x"}, std::pair{"A(ref x) | B(ref x)", "A(x) | B(x)"},
        std::pair{"(ref x)", "(ref x)"}}) {
    TokenStream in;
    // The wrapper has its own span, 77, to show that it survives cleaning. Inside it, `A(ref x) |
    // B(ref x)` is cleaned, although the same text without a group comes back unchanged.
    in.push(TokenTree::group(Delimiter::None, numbered(input), Span{77}));
    TokenStream out = clean_pattern_macro(in);
    ASSERT_EQ(out.size(), 1u) << input;
    EXPECT_TRUE(out[0].is_group(Delimiter::None)) << input;
    EXPECT_EQ(out[0].span(), Span{77});
    EXPECT_EQ(tokens::to_string(out[0].stream()), tokens::to_string(TokenStream::parse(expected)));
    expect_input_minus_markers(in, out);
  }
}

TEST(SelectCleanPattern, CleansTheTreeInPlace) {
  TokenStream s = numbered("Some((ref a, &mut ref mut b))");
  syntax::Cursor c(s);
  auto pat = syntax::parse_pat_single(c);
  ASSERT_TRUE(pat.ok());
  clean_pattern(*pat);
  // `elems[0]` of `Some(...)` is the tuple; its second element is the `&mut` reference, which in
  // turn holds the binding `b`.
  const syntax::Pat& tuple = pat->elems[0];
  ASSERT_EQ(tuple.elems.size(), 2u);
  EXPECT_FALSE(tuple.elems[0].by_ref);
  const syntax::Pat& reference = tuple.elems[1];
  EXPECT_FALSE(reference.mutability);
  EXPECT_FALSE(reference.elems[0].by_ref);
  EXPECT_FALSE(reference.elems[0].mutability);
  EXPECT_EQ(reference.elems[0].ident->text(), "b");
}

// Too deep for the stack budget: an error, not the pattern with its `ref`.
TEST(SelectCleanPattern, TooDeepIsAnError) {
  TokenStream deep = TokenStream::parse("ref x");
  for (int i = 0; i < 100000; ++i) {
    // Builds from the inside out: `Some(ref x)` after one pass, `Some(Some(ref x))` after two.
    TokenStream outer = TokenStream::parse("Some");
    outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(deep), Span{1}));
    deep = std::move(outer);
  }
  TokenStream out = clean_pattern_macro(deep);
  // An unchanged input would have two top-level tokens, `Some` and its group. The size is asserted
  // first because `out[7]` is read next.
  ASSERT_EQ(out.size(), 8u);
  ASSERT_TRUE(out[7].is_group(Delimiter::Brace));
  EXPECT_EQ(out[7].stream()[0].text(), "\"nesting is too deep for this macro\"");
}

}  // namespace
}  // namespace morvel::select
