/*
 * Parses paths in the styles Mod, Expr and Type, which differ in how they treat generic arguments
 * and so in where a path ends. Accepted texts are printed back and their segments counted,
 * rejected ones are checked for message and position, and `rest_after` shows what a style leaves
 * unread. Attribute paths and paths given as strings have their own entry points and tests.
 */
#include <gtest/gtest.h>

#include "syntax/path.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::rejection;
using fixture::rest_after;

// Captures the style by value, so the returned parser stays valid after the parameter is gone.
auto parse_as(PathStyle style) {
  return [style](Cursor& c) { return parse_path(c, style); };
}
void print_path(const Path& p, TokenStream& out) { print(p, out); }

TEST(SyntaxPath, RoundTripsInEveryStyle) {
  struct Case {
    const char* text;
    PathStyle style;
    size_t segments;
  };
  // `segments` counts names: a leading `::` adds none, and arguments belong to the segment before
  // them, so `a::b<'a>::c<T>` has 3. Expr needs `::` before `<`, while Type takes arguments with
  // or without it.
  const Case cases[] = {
      {"a", PathStyle::Mod, 1},
      {"::a::b", PathStyle::Mod, 2},
      {"crate::a", PathStyle::Mod, 2},
      {"self::a", PathStyle::Expr, 2},
      {"super::super::a", PathStyle::Expr, 3},
      {"Self::new", PathStyle::Expr, 2},
      {"r#type::r#fn", PathStyle::Mod, 2},
      {"Vec::<u8>::new", PathStyle::Expr, 2},
      {"f::<'a, T, 3>", PathStyle::Expr, 1},
      {"Vec<u8>", PathStyle::Type, 1},
      {"Vec::<u8>", PathStyle::Type, 1},
      {"std::collections::HashMap<K, Vec<V>>", PathStyle::Type, 3},
      {"Fn(u8, &str) -> bool", PathStyle::Type, 1},
      {"FnOnce()", PathStyle::Type, 1},
      {"std::ops::Fn::(u8) -> u8", PathStyle::Type, 3},  // `::` before parentheses too
      {"Iterator<Item = u8>", PathStyle::Type, 1},
      {"a::b<'a>::c<T>", PathStyle::Type, 3},
  };
  for (const Case& k : cases) {
    expect_round_trip(k.text, parse_as(k.style), print_path);
    TokenStream s = TokenStream::parse(k.text);
    auto p = parse_all(s, parse_as(k.style));
    ASSERT_TRUE(p.ok()) << k.text;
    EXPECT_EQ(p->segments.size(), k.segments) << k.text;
    EXPECT_EQ(p->leading_colon, k.text[0] == ':') << k.text;
  }
}

TEST(SyntaxPath, StyleDecidesWhereThePathEnds) {
  struct Case {
    const char* text;
    PathStyle style;
    const char* rest;
  };
  // A `::` is consumed just when the path goes on after it; before `*`, `{` or, in Expr style,
  // `(`, it stays in the rest for the caller.
  const Case cases[] = {
      // A comparison, not arguments.
      {"a < b", PathStyle::Expr, "< b"},
      {"a::b<T>", PathStyle::Mod, "<T>"},
      {"f(x)", PathStyle::Expr, "(x)"},
      {"f::(x)", PathStyle::Expr, "::(x)"},
      {"a::*", PathStyle::Mod, "::*"},
      {"a::{b, c}", PathStyle::Mod, "::{b, c}"},
      // One `>` closes one list.
      {"Vec<u8>>= x", PathStyle::Type, ">= x"},
      {"A<B<u8>>>= x", PathStyle::Type, ">= x"},
      {"a::b!()", PathStyle::Type, "!()"},
      // Operators after the type of a cast, as in `c as u32 <= 9`.
      {"u32 <= 9", PathStyle::Type, "<= 9"},
      {"u64 <<= 1", PathStyle::Type, "<<= 1"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(rest_after(k.text, parse_as(k.style)), fixture::norm(k.rest)) << k.text;
  }
}

TEST(SyntaxPath, RejectsWhatIsNotAPath) {
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  };
  // `crate` and `self` may start a path but not follow `a::`, so the error points at the second
  // name.
  const Case cases[] = {
      {"fn", "expected identifier", "fn"},
      {"a::crate", "expected identifier", "crate"},
      {"a::self", "expected identifier", "self"},
      {"::", "unexpected end of input, expected identifier", "<end>"},
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", "<end>"},
      {"Vec<u8 u16>", "expected `,` or `>`", "u16"},
      {"a b", "unexpected token", "b"},
  };
  for (const Case& k : cases) {
    auto r = rejection(k.text, parse_as(PathStyle::Type));
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
}

TEST(SyntaxPath, SingleIdentifier) {
  auto ident_of = [](const char* text) -> std::string {
    TokenStream s = TokenStream::parse(text);
    auto p = parse_all(s, parse_as(PathStyle::Type));
    if (!p.ok()) return "(error)";
    // Null unless the path is one bare name; a leading `::`, a second segment or arguments rule it
    // out. The text is copied into the result before `p` goes away.
    const TokenTree* t = p->get_ident();
    return std::string(t ? t->text() : "(none)");
  };
  EXPECT_EQ(ident_of("flavor"), "flavor");
  EXPECT_EQ(ident_of("crate"), "crate");
  EXPECT_EQ(ident_of("::flavor"), "(none)");
  EXPECT_EQ(ident_of("a::flavor"), "(none)");
  EXPECT_EQ(ident_of("flavor<T>"), "(none)");
}

TEST(SyntaxPath, AttributePathsTakeKeywords) {
  // Keywords such as `unsafe` and `type` are names here, while the Type style refuses `fn`.
  auto attr = [](Cursor& c) { return parse_attr_path(c); };
  expect_round_trip("unsafe", attr, print_path);
  expect_round_trip("crate", attr, print_path);
  expect_round_trip("a::type", attr, print_path);
  EXPECT_EQ(rest_after("rustfmt::skip(x)", attr), fixture::norm("(x)"));
}

TEST(SyntaxPath, FromAString) {
  // The string has no spans of its own, so its tokens take the span passed in, here 42.
  auto p = parse_path_str("::rt_alias::inner<u8>", Span{42});
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->leading_colon);
  EXPECT_EQ(p->segments.size(), 2u);
  EXPECT_EQ(tokens::to_string(p->tokens), ":: rt_alias :: inner < u8 >");
  for (uint32_t id : fixture::span_ids(p->tokens)) EXPECT_EQ(id, 42u);

  // These cover leftover tokens, empty input, a missing last segment, and an unclosed quote and
  // bracket. The error carries the caller's span in each case.
  for (const char* bad : {"not a path!", "", "a::", "\"open", "a::(b"}) {
    auto r = parse_path_str(bad, Span{7});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().start, Span{7}) << bad;
  }
}

}  // namespace
}  // namespace morvel::syntax
