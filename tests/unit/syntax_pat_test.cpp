/*
 * Parses patterns through three entry points and compares the resulting trees, the tokens left
 * over and the errors. `shape` writes a tree as short text by walking `elems` recursively, and
 * `shape_of` puts a parser in front of it. `parse_multi` accepts alternatives at the top level,
 * `parse_single` stops before them, and `parse_typed` takes a pattern with an optional `: type`.
 * The later tests build token streams by hand, for groups without delimiters and for extreme
 * nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/pat.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::rejection;
using fixture::rest_after;
using K = Pat::Kind;

auto parse_single = [](Cursor& c) { return parse_pat_single(c); };
auto parse_multi = [](Cursor& c) { return parse_pat_multi(c); };
auto parse_typed = [](Cursor& c) { return parse_pat_typed(c); };
void print_pat(const Pat& p, TokenStream& out) { print(p, out); }

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
const char* kind_name(K kind) {
  switch (kind) {
    case K::Ident:
      return "Ident";
    case K::Reference:
      return "Ref";
    case K::Or:
      return "Or";
    case K::Slice:
      return "Slice";
    case K::Struct:
      return "Struct";
    case K::Tuple:
      return "Tuple";
    case K::TupleStruct:
      return "TupleStruct";
    case K::Typed:
      return "Typed";
    case K::Paren:
      return "Paren";
    case K::Box:
      return "Box";
    case K::Const:
      return "Const";
    case K::Lit:
      return "Lit";
    case K::Range:
      return "Range";
    case K::Path:
      return "Path";
    case K::Macro:
      return "Macro";
    case K::Rest:
      return "Rest";
    case K::Wild:
      return "Wild";
    case K::Group:
      return "Group";
    case K::Verbatim:
      return "Verbatim";
  }
  return "?";
}

// The tree as kinds, the binding markers and sub-patterns shown:
// `Ident[ref mut x](TupleStruct(Ident[v]))`.
std::string shape(const Pat& p) {
  std::string out = kind_name(p.kind);
  // Markers add their own trailing space, so `&mut x` gives `Ref[mut ](Ident[x])`, the space left
  // because a reference has no name after it. An identifier's text comes without its raw prefix:
  // `r#type` gives `Ident[type]`.
  if (p.kind == K::Ident || p.kind == K::Reference) {
    std::string marks;
    if (p.by_ref) marks += "ref ";
    if (p.mutability) marks += "mut ";
    if (p.ident) marks += p.ident->text();
    if (!marks.empty()) out += "[" + marks + "]";
  }
  // Range bounds, literals and path segments are not in `elems`, so `1..=5` and `0..` both read
  // `Range`; for these the round trip has to catch a wrong parse.
  if (!p.elems.empty()) {
    out += "(";
    for (size_t i = 0; i < p.elems.size(); ++i) out += (i ? ", " : "") + shape(p.elems[i]);
    out += ")";
  }
  return out;
}

template <class Parse>
std::string shape_of(const TokenStream& s, Parse parse) {
  // A parse error becomes text, so a failing comparison prints the parser's message next to the
  // expected shape.
  auto r = parse_all(s, parse);
  if (!r) return std::string("(error: " + r.error().message + ")");
  return shape(*r);
}

TEST(SyntaxPat, EveryFormRoundTripsWithItsTree) {
  struct Case {
    const char* text;
    const char* shape;
  };
  // Some rows fix choices that are easy to upset. A lone name such as `None` is an Ident, since
  // syntax alone cannot tell a constant from a binding, while `a::B` is a Path. `(a)` is Paren and
  // `(a,)` a Tuple. `@` binds tighter than `|`, so `x @ A | B` is an Or whose first branch is the
  // binding. A leading `|` gives an Or even with one branch.
  const Case cases[] = {
      {"x", "Ident[x]"},
      {"r#type", "Ident[type]"},
      {"ref x", "Ident[ref x]"},
      {"mut x", "Ident[mut x]"},
      {"ref mut x", "Ident[ref mut x]"},
      {"x @ Some(_)", "Ident[x](TupleStruct(Wild))"},
      {"ref mut x @ 1..=5", "Ident[ref mut x](Range)"},
      {"x @ ..", "Ident[x](Rest)"},
      {"&x", "Ref(Ident[x])"},
      {"&mut x", "Ref[mut ](Ident[x])"},
      {"&&x", "Ref(Ref(Ident[x]))"},
      {"&&mut x", "Ref(Ref[mut ](Ident[x]))"},
      {"&mut &ref x", "Ref[mut ](Ref(Ident[ref x]))"},
      {"&(a, b)", "Ref(Tuple(Ident[a], Ident[b]))"},
      {"Some(A(x) | B(x))", "TupleStruct(Or(TupleStruct(Ident[x]), TupleStruct(Ident[x])))"},
      {"Some(| A | B)", "TupleStruct(Or(Ident[A], Ident[B]))"},
      {"[]", "Slice"},
      {"[a, .., b]", "Slice(Ident[a], Rest, Ident[b])"},
      {"[first, rest @ ..]", "Slice(Ident[first], Ident[rest](Rest))"},
      {"[0, 1 | 2,]", "Slice(Lit, Or(Lit, Lit))"},
      {"S {}", "Struct"},
      {"S { .. }", "Struct"},
      {"Point { ref x, y: mut z, .. }", "Struct(Ident[ref x], Ident[mut z])"},
      {"a::S::<T> { #[cfg(x)] a, 0: b, box ref c, }",
       "Struct(Ident[a], Ident[b], Box(Ident[ref c]))"},
      {"S { a: A | B, .. }", "Struct(Or(Ident[A], Ident[B]))"},
      {"<T as Tr>::Assoc { x }", "Struct(Ident[x])"},
      {"()", "Tuple"},
      {"(a,)", "Tuple(Ident[a])"},
      {"(a, b)", "Tuple(Ident[a], Ident[b])"},
      {"(..)", "Tuple(Rest)"},
      {"(a, .., z)", "Tuple(Ident[a], Rest, Ident[z])"},
      {"(a)", "Paren(Ident[a])"},
      {"(A | B)", "Paren(Or(Ident[A], Ident[B]))"},
      {"((a))", "Paren(Paren(Ident[a]))"},
      {"Some(x)", "TupleStruct(Ident[x])"},
      {"E::V(..)", "TupleStruct(Rest)"},
      {"<T>::C(x)", "TupleStruct(Ident[x])"},
      {"box x", "Box(Ident[x])"},
      {"const { N + 1 }", "Const"},
      {"1", "Lit"},
      {"-1", "Lit"},
      {"\"s\"", "Lit"},
      {"b'a'", "Lit"},
      {"true", "Lit"},
      {"1..=5", "Range"},
      {"-5..=-1", "Range"},
      {"'a'..='z'", "Range"},
      {"0..10", "Range"},
      {"0...9", "Range"},
      {"0..", "Range"},
      {"..=9", "Range"},
      {"..10", "Range"},
      {"i32::MIN..=0", "Range"},
      {"..=<T as Tr>::MAX", "Range"},
      {"None", "Ident[None]"},
      {"a::B", "Path"},
      {"::a::B", "Path"},
      {"Self", "Path"},
      {"self::C", "Path"},
      {"<T as Tr>::C", "Path"},
      {"Vec::<u8>::NEW", "Path"},
      {"m!(ref x)", "Macro"},
      {"a::m![x]", "Macro"},
      {"..", "Rest"},
      {"_", "Wild"},
      {"Some(ref x) | None", "Or(TupleStruct(Ident[ref x]), Ident[None])"},
      {"| A | B", "Or(Ident[A], Ident[B])"},
      {"| A", "Or(Ident[A])"},
      {"x @ A | B", "Or(Ident[x](Ident[A]), Ident[B])"},
  };
  for (const Case& k : cases) {
    // The round trip shows that no token is lost; the shape shows how the tokens were grouped,
    // which equal text would not reveal.
    expect_round_trip(k.text, parse_multi, print_pat);
    EXPECT_EQ(shape_of(TokenStream::parse(k.text), parse_multi), k.shape) << k.text;
  }
}

TEST(SyntaxPat, SingleFormHasNoTopLevelAlternatives) {
  struct Case {
    const char* text;
    const char* rest;  // what the single form leaves
  };
  // The single form leaves a `|` outside brackets to its caller, while `Some(A | B)` is taken
  // whole. `0.. => x` checks that an open range does not take `=>` for its upper bound.
  const Case cases[] = {
      {"A | B", "| B"},         {"Some(A | B)", ""},  {"x @ A | B", "| B"}, {"(A | B)", ""},
      {"x: u8", ": u8"},        {"a, b", ", b"},      {"x = 1", "= 1"},     {"x in y", "in y"},
      {"Some(x) if y", "if y"}, {"0.. => x", "=> x"}, {"[x, ..] |", "|"},
  };
  for (const Case& k : cases) EXPECT_EQ(rest_after(k.text, parse_single), k.rest) << k.text;
  EXPECT_EQ(rejection("| A", parse_single).message, "expected pattern");
}

TEST(SyntaxPat, TypedParameterPatterns) {
  const char* cases[] = {"x: u8",   "ref mut x: Vec<u8>",     "(a, b): (u8, u16)",
                         "&x: &u8", "Point { x, .. }: Point", "x"};
  for (const char* text : cases) expect_round_trip(text, parse_typed, print_pat);
  TokenStream s = TokenStream::parse("mut x: u8");
  // The type is not among the `elems`, so the shape shows the pattern alone.
  EXPECT_EQ(shape_of(s, parse_typed), "Typed(Ident[mut x])");
  EXPECT_EQ(rest_after("x: u8, y: u16", parse_typed), ", y : u16");
}

TEST(SyntaxPat, RejectsAtTheOffendingToken) {
  // `at` is the printed token the error points to, or `<end>` when the input ran out. Running out
  // inside brackets points to the enclosing group instead: `S { a: }` reports `{a :}`.
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  };
  // Some errors come from what follows a complete pattern: `&1..=5` is read as `&1`, and the first
  // dot is then left over, as `+` is in `1 +`. In a struct pattern nothing may follow `..`, not
  // even a comma.
  const Case cases[] = {
      {"", "unexpected end of input, expected pattern", "<end>"},
      {"ref", "unexpected end of input, expected identifier", "<end>"},
      {"ref 1", "expected identifier", "1"},
      {"x @", "unexpected end of input, expected pattern", "<end>"},
      {"&", "unexpected end of input, expected pattern", "<end>"},
      {"Some(ref x) extra", "unexpected token", "extra"},
      {"1 +", "unexpected token", "+"},
      {"(a b)", "expected `,`", "b"},
      {"S { .., a }", "unexpected token", ","},
      {"S { a: }", "unexpected end of input, expected pattern", "{a :}"},
      {"S { ref a @ b }", "expected `,`", "@"},
      {"S { 0 }", "expected identifier", "0"},
      {"..=", "inclusive range with no end", "."},
      {"1..=", "inclusive range with no end", "."},
      {"...5", "expected pattern", "."},
      {"&1..=5", "unexpected token", "."},
      {"const 1", "expected curly braces", "1"},
      {"- x", "expected literal", "-"},
      {"else", "expected pattern", "else"},
  };
  for (const Case& k : cases) {
    fixture::Rejection r = rejection(k.text, parse_multi);
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
}

// A group with no delimiter is how the compiler passes on a macro fragment such as `$p`. The span
// number marks the group so that its return can be checked.
TokenTree none_group(TokenStream inner, uint32_t span) {
  return TokenTree::group(Delimiter::None, std::move(inner), Span{span});
}

TEST(SyntaxPat, InvisibleGroupsHoldFragments) {
  struct Case {
    TokenStream stream;
    const char* shape;
  };
  // `$p` with `ref x`, `$p(..)` with a path, `$lo..=$hi` with literals,
  // `Some($p)` with an or-pattern.
  TokenStream bound;
  // Groups around the two bounds are read through, so the result is a plain Range. The path in
  // `tuple_struct` is read through as well, whereas a group around a whole pattern becomes a Group
  // node.
  bound.push(none_group(TokenStream::parse("-1"), 90));
  bound.append(TokenStream::parse("..="));
  bound.push(none_group(TokenStream::parse("5"), 91));
  TokenStream tuple_struct;
  tuple_struct.push(none_group(TokenStream::parse("a::B"), 90));
  tuple_struct.append(TokenStream::parse("(ref x)"));
  TokenStream nested = TokenStream::parse("Some");
  TokenStream inner;
  inner.push(none_group(TokenStream::parse("A(ref x) | B(ref x)"), 90));
  nested.push(TokenTree::group(Delimiter::Parenthesis, inner, Span{91}));
  TokenStream binding;
  binding.push(none_group(TokenStream::parse("ref x"), 90));
  Case cases[] = {
      {binding, "Group(Ident[ref x])"},
      {tuple_struct, "TupleStruct(Ident[ref x])"},
      {bound, "Range"},
      {nested, "TupleStruct(Group(Or(TupleStruct(Ident[ref x]), TupleStruct(Ident[ref x]))))"},
  };
  for (Case& k : cases) {
    const std::string text(tokens::to_string(k.stream));
    EXPECT_EQ(shape_of(k.stream, parse_single), k.shape) << text;
    auto p = parse_all(k.stream, parse_single);
    ASSERT_TRUE(p.ok()) << text;
    TokenStream out;
    print(*p, out);
    EXPECT_EQ(tokens::to_string(out), text);
    // Equal text does not prove equal tokens. The span ids show whether the original ones came
    // back, the count and the first delimiter whether a group was unwrapped on the way.
    EXPECT_EQ(fixture::span_ids(out), fixture::span_ids(k.stream)) << text;
    ASSERT_EQ(out.size(), k.stream.size());
    EXPECT_EQ(out[0].delimiter(), k.stream[0].delimiter()) << text;
  }
}

TEST(SyntaxPat, DeepInputIsRefusedNotOverflowed) {
  // Built from the inside out without recursion: `x` becomes `&(x)`, then `&[&(x)]`, and so on.
  // Moving `deep` spares a copy of the whole nest in each round.
  TokenStream deep = TokenStream::parse("x");
  for (int i = 0; i < 100000; ++i) {
    TokenStream outer = TokenStream::parse("&");
    outer.push(TokenTree::group(i % 2 ? Delimiter::Bracket : Delimiter::Parenthesis,
                                std::move(deep), Span{1}));
    deep = std::move(outer);
  }
  // A million references with no brackets nest the pattern without nesting the token tree, so a
  // limit on bracket depth alone would not stop them.
  std::string refs;
  for (int i = 0; i < 1000000; ++i) refs += "& ";
  for (const TokenStream& s : {deep, TokenStream::parse(refs + "x")}) {
    auto p = parse_all(s, parse_multi);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().message, "nesting is too deep for this macro");
  }
}

}  // namespace
}  // namespace morvel::syntax
