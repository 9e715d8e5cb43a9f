/*
 * Checks the parsing of Rust visibilities and function signatures. Visibility is parsed on its own
 * and comes before the signature, which covers everything from the qualifiers to the where clause
 * and leaves the body unread. Tables compare the parsed parts, the printed tokens and the errors;
 * one test then edits a parsed signature and prints it again.
 */
#include <gtest/gtest.h>

#include "syntax/generics.h"
#include "syntax/item.h"
#include "syntax/ty.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::expect_round_trip;
using fixture::norm;
using fixture::numbered;
using fixture::rejection;
using fixture::rest_after;

auto parse_vis = [](Cursor& c) { return parse_visibility(c); };
auto parse_sig = [](Cursor& c) { return parse_signature(c); };
void print_sig(const Signature& s, TokenStream& out) { print(s, out); }

// Visibility is optional: without `pub` the kind is Inherited and nothing is consumed. Only
// `pub(crate)` gets the Crate kind; `self`, `super` and `in` paths share Restricted.
TEST(SyntaxItem, Visibilities) {
  using VK = Visibility::Kind;
  struct Case {
    const char* text;
    VK kind;
    const char* rest;
  };
  const Case cases[] = {
      {"fn", VK::Inherited, "fn"},
      {"pub fn", VK::Public, "fn"},
      {"pub(crate) fn", VK::Crate, "fn"},
      {"pub(self) fn", VK::Restricted, "fn"},
      {"pub(super) fn", VK::Restricted, "fn"},
      {"pub(in crate::a::b) fn", VK::Restricted, "fn"},
      // Not a restriction: the group stays for whoever comes next.
      {"pub (a, b)", VK::Public, "(a, b)"},
      {"pub(crate::a) fn", VK::Public, "(crate::a) fn"},
      {"crate fn", VK::Inherited, "crate fn"},
  };
  for (const Case& k : cases) {
    TokenStream s = numbered(k.text);
    Cursor c(s);
    auto v = parse_visibility(c);
    ASSERT_TRUE(v.ok()) << k.text;
    EXPECT_EQ(v->kind, k.kind) << k.text;
    // Starts again from the text with a fresh cursor, because the helper parses for itself and
    // returns just the unread part.
    EXPECT_EQ(rest_after(k.text, parse_vis), fixture::norm(k.rest)) << k.text;
  }
}

TEST(SyntaxItem, SignaturesRoundTrip) {
  struct Case {
    const char* text;
    // Counts the receiver and the variadic `...` as inputs, so `(fmt: *const u8, ...)` has 2.
    size_t inputs;
    bool receiver;  // the first input is a receiver
    bool variadic;
    const char* output;
  };
  // A first parameter that begins with `self` is not always a receiver: `self::Wrapper(x):
  // Wrapper` is a path pattern. Words such as `default` serve as a qualifier, a function name and
  // a parameter name within one signature.
  const Case cases[] = {
      {"fn main()", 0, false, false, ""},
      {"async fn r#try(&self) -> u8", 1, true, false, "u8"},
      {"const async unsafe extern \"C\" fn f<'a, T: Copy>(x: &'a T,) -> T where T: 'a", 1, false,
       false, "T"},
      {"fn f(&'a mut self, #[attr] mut x: u8, (a, b): (u8, u8), S { a, .. }: S, _: ())", 5, true,
       false, ""},
      {"fn f(self: Box<Self>, y: impl Fn(u8) -> u8)", 2, true, false, ""},
      {"fn f(mut self)", 1, true, false, ""},
      {"fn f(&mut self)", 1, true, false, ""},
      {"fn f(&'a pin mut self, x: &pin const u8)", 2, true, false, ""},
      {"fn f(&pin const self)", 1, true, false, ""},
      {"fn f(self::Wrapper(x): Wrapper)", 1, false, false, ""},
      {"unsafe extern \"C\" fn printf(fmt: *const u8, ...)", 2, false, true, ""},
      {"unsafe extern \"C\" fn f(fmt: *const u8, args: ...)", 2, false, true, ""},
      {"safe fn f()", 0, false, false, ""},
      {"default async unsafe fn default(default: u8)", 1, false, false, ""},
      {"extern fn f()", 0, false, false, ""},
      {"async fn f() -> impl Future<Output = ()> + Send + 'static", 0, false, false,
       "impl Future<Output = ()> + Send + 'static"},
      {"fn f<const N: usize>() -> [u8; N]", 0, false, false, "[u8; N]"},
  };
  for (const Case& k : cases) {
    expect_round_trip(k.text, parse_sig, print_sig);
    TokenStream s = numbered(k.text);
    auto sig = parse_all(s, parse_sig);
    ASSERT_TRUE(sig.ok()) << k.text;
    EXPECT_EQ(sig->inputs.size(), k.inputs) << k.text;
    // Guards the index, since several signatures take no parameters; for those the receiver column
    // is not looked at.
    if (!sig->inputs.empty()) {
      EXPECT_EQ(sig->inputs[0].is_receiver, k.receiver) << k.text;
    }
    EXPECT_EQ(sig->variadic, k.variadic) << k.text;
    // The expected type goes through norm, so that both sides have the same spacing.
    EXPECT_EQ(tokens::to_string(output_type_tokens(*sig)), norm(k.output)) << k.text;
    // The arrow is kept as two trees, `-` and `>`, hence a size of 2 with a return type and 0
    // without.
    EXPECT_EQ(sig->arrow.size(), *k.output ? 2u : 0u) << k.text;
  }
}

TEST(SyntaxItem, SignatureParts) {
  TokenStream s = numbered("pub async fn run<T>(#[a] x: T) where T: Send {}");
  Cursor c(s);
  // The visibility is not part of the signature, so it has to be consumed before parse_signature
  // can start at `async`.
  ASSERT_TRUE(parse_visibility(c).ok());
  auto sig = parse_signature(c);
  ASSERT_TRUE(sig.ok());
  // The cursor must stop right in front of the body, ready for the caller to read it.
  EXPECT_TRUE(c.peek()->is_group(Delimiter::Brace));
  EXPECT_EQ(sig->ident.text(), "run");
  // The trees are `pub`, `async`, `fn`, so `fn` is at index 2, and its span must be the one from
  // the source.
  EXPECT_EQ(sig->fn_token.span(), s[2].span());
  EXPECT_EQ(tokens::to_string(sig->generics->params), norm("<T>"));
  EXPECT_EQ(tokens::to_string(sig->where_clause), norm("where T: Send"));
  ASSERT_EQ(sig->inputs.size(), 1u);
  EXPECT_EQ(sig->inputs[0].attrs.size(), 1u);
  EXPECT_EQ(tokens::to_string(sig->inputs[0].tokens), norm("#[a] x: T"));

  // Without its `async` the signature prints everything else unchanged.
  Signature plain = *sig;
  // Works on a copy, so the parsed signature stays intact. The printer must build its output from
  // the separate parts, or the removed `async` would reappear.
  plain.asyncness.reset();
  TokenStream out;
  print(plain, out);
  EXPECT_EQ(tokens::to_string(out), norm("fn run<T>(#[a] x: T) where T: Send"));
  // With `async` gone, `fn` is the first token printed and still carries its source span.
  EXPECT_EQ(out[0].span(), s[2].span());
}

TEST(SyntaxItem, RejectsWhatIsNotASignature) {
  struct Case {
    const char* text;
    const char* message;
    const char* at;
  };
  // `const` is accepted as a qualifier, so the error for a constant falls on its name and not on
  // the keyword. A parameter with no type runs out of tokens inside the parentheses, and the error
  // then points at the whole group `(x)`. After a variadic no further parameter may follow.
  const Case cases[] = {
      {"struct S;", "expected `fn`", "struct"},
      {"const X: u8 = 1;", "expected `fn`", "X"},
      {"async", "unexpected end of input, expected `fn`", "<end>"},
      {"fn", "unexpected end of input, expected identifier", "<end>"},
      {"fn struct()", "expected identifier", "struct"},
      {"fn f", "unexpected end of input, expected parentheses", "<end>"},
      {"fn f {}", "expected parentheses", "{}"},
      {"fn f(x)", "unexpected end of input, expected `:`", "(x)"},
      {"fn f(x: u8 y: u8)", "expected `,`", "y"},
      {"fn f(..., x: u8)", "unexpected token", "x"},
      {"fn f(: u8)", "expected pattern", ":"},
      {"fn f() ->", "unexpected end of input, expected type", "<end>"},
      {"fn f<T>() where T {}", "expected `:`", "{}"},
  };
  for (const Case& k : cases) {
    // An unexpected success comes back as `(accepted)`, which matches no expected message.
    auto r = rejection(k.text, parse_sig);
    EXPECT_EQ(r.message, k.message) << k.text;
    EXPECT_EQ(r.at, k.at) << k.text;
  }
}

}  // namespace
}  // namespace morvel::syntax
