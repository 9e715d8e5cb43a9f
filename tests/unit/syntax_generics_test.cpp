/*
 * Checks the parsing of Rust generic parameter lists, trait bounds and where clauses. Valid text
 * must print back with the same tokens and spans, and a where clause must leave whatever follows
 * it unread. Malformed text must fail with a given message at a given token.
 */
#include <gtest/gtest.h>

#include "syntax/generics.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::rejection;
using fixture::rest_after;

auto parse_gen = [](Cursor& c) { return parse_generics(c); };
void print_gen(const Generics& g, TokenStream& out) { print(g, out); }
auto parse_where = [](Cursor& c) { return parse_where_clause(c); };
auto parse_bnds = [](Cursor& c) { return parse_bounds(c); };
// Bounds and where clauses come back from their parsers as plain token streams, so printing them
// is just an append.
void print_stream(const TokenStream& s, TokenStream& out) { out.append(s); }

TEST(SyntaxGenerics, ParametersRoundTrip) {
  // Covers the edges of the list as well: no parameters at all, a trailing comma, a colon with no
  // bounds after it, and a trailing `+`.
  for (const char* text : {
           "<>",
           "<'a, 'b: 'a + 'c, 'd:>",
           "<T, U: Clone + ?Sized, V = Vec<u8>, W: Iterator<Item = u8> = Empty,>",
           "<const N: usize, const M: i32 = -1, const K: u8 = { 1 + 2 }, const B: bool = true>",
           "<const N: usize = M>",
           "<#[cfg(x)] T, #[may_dangle] 'a>",
           "<T: for<'a> Fn(&'a u8) -> &'a u8, F: FnOnce() + Send + 'static>",
           "<T:, U: (Clone) + 'static +>",
           "<r#type>",
       }) {
    expect_round_trip(text, parse_gen, print_gen);
  }
  // No `<`: empty generics, nothing consumed.
  EXPECT_EQ(rest_after("(x)", parse_gen), fixture::norm("(x)"));
}

TEST(SyntaxGenerics, BoundsRoundTrip) {
  for (const char* text : {
           "Clone",
           "?Sized + 'a",
           "~const Drop + const Eq + async Fn()",
           "for<'a> Fn(&'a u8) + (for<'b> Trait<'b>)",
           "Sized + use<'a, T, Self>",
           "use<>",
           "a::Trait<u8> + ::b::Other",
           "Iterator<Item = u8> +",
       }) {
    expect_round_trip(text, parse_bnds, print_stream);
  }
}

TEST(SyntaxGenerics, WhereClauseStopsBeforeTheBody) {
  struct Case {
    const char* text;
    const char* rest;
  };
  // The clause ends at `{`, `;` or `=`, even straight after an empty bound list such as `T:`.
  // Without the `where` keyword nothing is consumed.
  const Case cases[] = {
      {"where T: Clone, 'a: 'b + 'c, for<'x> F: Fn(&'x u8), Vec<T>: Debug, {}", "{}"},
      {"where T: Clone;", ";"},
      {"where T: = u8;", "= u8;"},
      {"where <T as A>::B: C {}", "{}"},
      {"where T::method(..): Send {}", "{}"},
      {"where {}", "{}"},
      {"where #[cfg(x)] T: Copy, #[cfg_attr(x, cfg(y))] 'a: 'b {}", "{}"},
      {"{}", "{}"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(rest_after(k.text, parse_where), fixture::norm(k.rest)) << k.text;
  expect_round_trip("where T: Into<u8>, U: 'static", parse_where, print_stream);
}

TEST(SyntaxGenerics, RejectsMalformedParameters) {
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  };
  // The closing `>` is an ordinary token, so an error just before it points at it, while `<T` runs
  // out of tokens and is reported at `<end>`.
  const Case cases[] = {
      {"<fn>", "expected generic parameter", "fn"},
      {"<T U>", "expected `,` or `>`", "U"},
      {"<T", "unexpected end of input, expected `,` or `>`", "<end>"},
      {"<const N>", "expected `:`", ">"},
      {"<const N: usize = >", "expected type", ">"},
      {"<T: ?>", "expected trait bound", ">"},
      {"<'a: T>", "expected `,` or `>`", "T"},  // a lifetime outlives lifetimes only
  };
  for (const Case& k : cases) {
    auto r = rejection(k.text, parse_gen);
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
  // A bounded type needs its colon, even though the bounds after it may be empty.
  auto r = rejection("where T", parse_where);
  EXPECT_EQ(r.message, "unexpected end of input, expected `:`");
}

}  // namespace
}  // namespace morvel::syntax
