/*
 * Parses types and checks the kind, the printed tokens, the text left unread and the errors. The
 * tables separate forms that start alike, such as `(u8)` and `(u8,)`, and show where `+`, `>` and
 * `=` end a type. One test is about depth: nested brackets have to parse to a given level and fail
 * with an error far beyond it, while prefix chains of 100000 links have to parse. The last looks
 * at which generic arguments may take `=` or `:`.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/ty.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::rejection;
using fixture::rest_after;
using K = Type::Kind;

auto parse_ty = [](Cursor& c) { return parse_type(c); };
void print_ty(const Type& t, TokenStream& out) { print(t, out); }

TEST(SyntaxTy, RoundTripsEveryForm) {
  struct Case {
    const char* text;
    K kind;
  };
  // A trailing comma turns `(u8)` from Paren into Tuple, and `;` turns Slice into Array. Bounds
  // joined by `+` make a TraitObject even without `dyn`. After `&`, `pin` is a modifier when `mut`
  // or `const` and a type follow, but the type itself when nothing does.
  const Case cases[] = {
      {"u8", K::Path},
      {"::std::vec::Vec<Option<Vec<u8>>>", K::Path},
      {"Option<<T as Trait>::Item>", K::Path},  // `<<` opens two levels
      {"Box<dyn Fn(&str) -> Vec<u8>>", K::Path},
      {"Foo<'a, T, 3, -1, { N + 1 }, true>", K::Path},
      {"Offset<-1>", K::Path},  // `<-` opens a list too
      {"Foo<const { N + 1 }, 3>", K::Path},
      {"Foo<Item = u8, Assoc<'a> = &'a str, Err: Debug + 'static, N = 4>", K::Path},
      {"Tr<method(..): Send, Fn(u8) -> u8>", K::Path},
      {"<T as Tr>::method(..)", K::QualifiedPath},
      {"<T as Trait>::Item", K::QualifiedPath},
      {"<Vec<T>>::Assoc", K::QualifiedPath},
      {"<T as a::Trait<U>>::Item::Deeper", K::QualifiedPath},
      {"&T", K::Reference},
      {"&'a mut [u8]", K::Reference},
      {"&&T", K::Reference},
      {"&pin mut T", K::Reference},
      {"&'a pin const [u8]", K::Reference},
      {"&pin", K::Reference},  // a type named `pin`
      {"*const T", K::Ptr},
      {"*mut *const u8", K::Ptr},
      {"[u8]", K::Slice},
      {"[u8; 4]", K::Array},
      {"[[u8; N * 2]; 3]", K::Array},
      {"()", K::Tuple},
      {"(u8,)", K::Tuple},
      {"(u8, &str, (),)", K::Tuple},
      {"(u8)", K::Paren},
      {"(dyn A + B)", K::Paren},
      {"fn()", K::BareFn},
      {"fn(u8, x: u16, _: u32) -> bool", K::BareFn},
      {"for<'a> unsafe extern \"C\" fn(&'a u8, ...) -> u8", K::BareFn},
      {"extern fn(#[attr] u8)", K::BareFn},
      {"fn() -> unsafe<'a> &'a u8", K::BareFn},
      {"unsafe<'a, 'b> (&'a u8, &'b u8)", K::Verbatim},
      {"impl Iterator<Item = u8> + Send + 'static", K::ImplTrait},
      {"impl Sized + use<'a, T, Self>", K::ImplTrait},
      {"impl ?Sized + ~const Drop +", K::ImplTrait},
      {"impl Fn() -> u8 + Send", K::ImplTrait},
      {"impl for<'a> Fn(&'a u8) + (Send)", K::ImplTrait},
      {"dyn Any + Send", K::TraitObject},
      {"Send + Sync", K::TraitObject},
      {"for<'a> Fn(&'a u8)", K::TraitObject},
      {"(Send) + Sync", K::TraitObject},
      {"!", K::Never},
      {"_", K::Infer},
      {"m!(u8)", K::Macro},
      {"a::m![x; 2]", K::Macro},
      {"r#type", K::Path},
      {"Self", K::Path},
  };
  for (const Case& k : cases) {
    expect_round_trip(k.text, parse_ty, print_ty);
    TokenStream s = TokenStream::parse(k.text);
    auto t = parse_all(s, parse_ty);
    ASSERT_TRUE(t.ok()) << k.text;
    EXPECT_EQ(t->kind, k.kind) << k.text;
  }
}

TEST(SyntaxTy, InvisibleGroupIsOneType) {
  // `&$t` with `$t` = `dyn A + B`: the group keeps the bounds together.
  TokenStream inner = TokenStream::parse("dyn A + B");
  TokenStream s = TokenStream::parse("&");
  s.push(TokenTree::group(Delimiter::None, inner, Span{3}));
  Cursor c(s);
  auto t = parse_type(c);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, K::Reference);
  // Two trees, `&` and the group: unwrapping the group would leave `&dyn A + B`, where the
  // reference covers `dyn A` alone.
  ASSERT_EQ(t->tokens.size(), 2u);
  EXPECT_TRUE(t->tokens[1].is_group(Delimiter::None));
  EXPECT_TRUE(c.eof());
}

TEST(SyntaxTy, WhereBoundsMayNotContinue) {
  struct Case {
    const char* text;
    const char* rest;
  };
  // Behind `&`, `*const` or `->` a type takes a single bound, so `+ B` stays unread. A run of `>`
  // is split by need: `Vec<Vec<u8>>>= x` uses two to close the lists and leaves `>= x`.
  const Case cases[] = {
      {"&dyn A + B", "+ B"},   {"*const T + X", "+ X"},    {"fn() -> A + B", "+ B"},
      {"Vec<u8>= x", "= x"},   {"Vec<Vec<u8>>= x", "= x"}, {"Vec<Vec<u8>>>= x", ">= x"},
      {"u8 as u16", "as u16"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(rest_after(k.text, parse_ty), fixture::norm(k.rest)) << k.text;
  // `parse_type` would read the whole of `A + B` as a trait object; this entry point stops at the
  // `+`.
  EXPECT_EQ(rest_after("A + B", [](Cursor& c) { return parse_type_no_bounds(c); }),
            fixture::norm("+ B"));
}

TEST(SyntaxTy, RejectsMalformedTypes) {
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  };
  // Brackets differ in what they ask for: after the first type, parentheses want a comma, whereas
  // square brackets hold one element type and call `u16` unexpected. `...` has to come last in a
  // `fn` parameter list.
  const Case cases[] = {
      {"", "unexpected end of input, expected type", "<end>"},
      {"*u8", "expected `const` or `mut`", "u8"},
      {"(u8 u16)", "expected `,`", "u16"},
      {"[u8 u16]", "unexpected token", "u16"},
      {"fn(..., u8)", "unexpected token", "u8"},
      {"m!", "unexpected end of input, expected one of `(`, `[` or `{`", "<end>"},
      {"<T as Trait>", "unexpected end of input, expected `::`", "<end>"},
      {"Foo<u8;>", "expected `,` or `>`", ";"},
      {"impl", "unexpected end of input, expected trait bound", "<end>"},
      {"&'a", "unexpected end of input, expected type", "<end>"},
      {"=", "expected type", "="},
  };
  for (const Case& k : cases) {
    auto r = rejection(k.text, parse_ty);
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
}

TEST(SyntaxTy, DepthIsLimitedByStackNotLevels) {
  // With `Vec<`, `u8`, `>` and 2 this gives `Vec<Vec<u8>>`. An empty `close` gives a chain of
  // prefixes.
  auto repeat = [](const char* open, const char* mid, const char* close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += mid;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // Nesting that the parser enters by recursion parses as deep as the stack
  // budget lets it (the shapes that take the most frames a level, a few
  // hundred levels), and far deeper input is one error.
  struct Shape {
    // `parses` is a depth that has to succeed, not the limit itself. It is 500 instead of 2000 for
    // the shapes that need more stack per level, so larger frames in the parser can make these
    // rows fail.
    const char *open, *mid, *close;
    int parses;
  } recursive[] = {{"Vec<", "u8", ">", 2000},   {"(", "u8", ",)", 2000},
                   {"[", "u8", "]", 2000},      {"<", "T", " as A>::B", 500},
                   {"dyn Fn(", "u8", ")", 500}, {"&(", "u8", ",)", 2000},
                   {"[", "u8", "; 1]", 500}};
  for (const Shape& k : recursive) {
    TokenStream ok = TokenStream::parse(repeat(k.open, k.mid, k.close, k.parses));
    EXPECT_TRUE(parse_all(ok, parse_ty).ok()) << k.open;
    TokenStream deep = TokenStream::parse(repeat(k.open, k.mid, k.close, 100000));
    auto r = parse_all(deep, parse_ty);
    ASSERT_FALSE(r.ok()) << k.open;
    EXPECT_EQ(r.error().message, "nesting is too deep for this macro") << k.open;
  }
  // Chains that a loop reads take no stack per level.
  for (const char* link :
       {"&", "&'a mut ", "*const ", "fn() -> ", "unsafe extern \"C\" fn(u8) -> "}) {
    TokenStream chain = TokenStream::parse(repeat(link, "u8", "", 100000));
    auto r = parse_all(chain, parse_ty);
    ASSERT_TRUE(r.ok()) << link << ": " << r.error().message;
    // The type holds as many trees as the input, so no link of the chain was dropped.
    EXPECT_EQ(r->tokens.size(), chain.size());
  }
}

TEST(SyntaxTy, AssociatedItemsInGenericArguments) {
  // Parsing without an error is enough here. `Y<a::B<C>, D>` checks that a path of two segments is
  // still a plain argument, and `X<Item<u8>: Copy>` that a name with its own arguments can take a
  // bound.
  for (const char* text : {"Box<dyn Iterator<Item = u8>>", "impl Tr<Item<'a> = &'a u8, N = 3>",
                           "dyn A<T: Send + 'static>", "X<Item<u8>: Copy>", "Y<a::B<C>, D>",
                           "Z<fn() -> u8>", "W<Vec<u8>>"}) {
    TokenStream s = TokenStream::parse(text);
    auto r = parse_all(s, parse_ty);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  }
  // Only a single name takes `=` or `:` in the arguments.
  for (const char* text : {"X<a::B = u8>", "X<<T as A>::B = u8>", "X<Vec<u8>::B: Copy>"}) {
    TokenStream s = TokenStream::parse(text);
    EXPECT_FALSE(parse_all(s, parse_ty).ok()) << text;
  }
}

}  // namespace
}  // namespace morvel::syntax
