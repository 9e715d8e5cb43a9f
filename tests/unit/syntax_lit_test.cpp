/*
 * Classifies single literal tokens with `classify_lit` and literals read from a stream with
 * `parse_lit`, comparing kind, decoded value, suffix and span. A table covers the kinds and the
 * texts that match none. Conversion of hexadecimal, octal and binary integers to decimal is
 * checked against schoolbook arithmetic for up to 8000 digits, and by remainders for 200000. The
 * closing tests run one cursor over several literals, print a negative number back, and check the
 * messages and spans of refused input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text.h"
#include "syntax/lit.h"

namespace morvel::syntax {
namespace {

using tokens::Spacing;
using tokens::TokenStream;
using tokens::TokenTree;

// `value` is a std::string because some decoded values hold a NUL byte, which would cut a `const
// char*` short; those rows pass a length, as with the 9 bytes from `a` to `b`. A row that leaves
// out `suffix` demands an empty one.
struct Case {
  const char* text;
  LitKind kind;
  std::string value;
  const char* suffix = "";
};

TEST(SyntaxLit, ClassifiesEveryKindWithItsValue) {
  const std::vector<Case> cases = {
      {R"("plain")", LitKind::Str, "plain"},
      {R"("a\n\r\t\\\0\'\"b")", LitKind::Str, std::string("a\n\r\t\\\0'\"b", 9)},
      {R"("\x7f\u{1F600}\u{e9}")", LitKind::Str, "\x7f\xF0\x9F\x98\x80\xC3\xA9"},
      {"\"one \\\n    two\"", LitKind::Str, "one two"},
      {R"("x"suffix)", LitKind::Str, "x", "suffix"},
      {R"(r"a\n")", LitKind::Str, "a\\n"},
      {R"(r##"a"#b"##)", LitKind::Str, "a\"#b"},
      {R"(b"a\xff\0")", LitKind::ByteStr, std::string("a\xff\0", 3)},
      {R"(br#"\x"#)", LitKind::ByteStr, "\\x"},
      {R"(c"a\u{e9}")", LitKind::CStr, "a\xC3\xA9"},
      {R"(cr"raw")", LitKind::CStr, "raw"},
      {"'a'", LitKind::Char, "a"},
      {R"('\'')", LitKind::Char, "'"},
      {"'\"'", LitKind::Char, "\""},
      {"'\xC3\xA9'", LitKind::Char, "\xC3\xA9"},
      {R"('\u{10FFFF}')", LitKind::Char, "\xF4\x8F\xBF\xBF"},
      {"b'a'", LitKind::Byte, "a"},
      {R"(b'\xff')", LitKind::Byte, "\xff"},
      {"0", LitKind::Int, "0"},
      {"1_000_000", LitKind::Int, "1000000"},
      {"007", LitKind::Int, "7"},
      {"4usize", LitKind::Int, "4", "usize"},
      {"0x1f_u8", LitKind::Int, "31", "u8"},
      {"0xFFFF_FFFF_FFFF_FFFF", LitKind::Int, "18446744073709551615"},
      {"0x1_0000_0000_0000_0000", LitKind::Int, "18446744073709551616"},
      {"0o777", LitKind::Int, "511"},
      {"0b1010_1010i64", LitKind::Int, "170", "i64"},
      {"123456789012345678901234567890", LitKind::Int, "123456789012345678901234567890"},
      {"1foo", LitKind::Int, "1", "foo"},
      {"1.5", LitKind::Float, "1.5"},
      {"1.", LitKind::Float, "1."},
      {"1_000.25_f64", LitKind::Float, "1000.25", "f64"},
      {"1e10", LitKind::Float, "1e10"},
      {"2.5E-3", LitKind::Float, "2.5E-3"},
      {"1f32", LitKind::Float, "1", "f32"},
      {"-7", LitKind::Int, "-7"},
      // Text that fits no kind is kept as written.
      {R"("\q")", LitKind::Verbatim, R"("\q")"},
      {R"("\x80")", LitKind::Verbatim, R"("\x80")"},
      {R"("\u{D800}")", LitKind::Verbatim, R"("\u{D800}")"},
      {"\"\xC3\xA9\"", LitKind::Str, "\xC3\xA9"},
      {"b\"\xC3\xA9\"", LitKind::Verbatim, "b\"\xC3\xA9\""},
      {R"(c"\0")", LitKind::Verbatim, R"(c"\0")"},
      {R"(b'\u{41}')", LitKind::Verbatim, R"(b'\u{41}')"},
      {"'ab'", LitKind::Verbatim, "'ab'"},
      {"0b102", LitKind::Verbatim, "0b102"},
      {"0x", LitKind::Verbatim, "0x"},
      {"1e", LitKind::Verbatim, "1e"},
      {"0x1.5", LitKind::Verbatim, "0x1.5"},
  };
  for (const Case& k : cases) {
    TokenTree tree = TokenTree::literal(k.text, Span{9});
    auto lit = classify_lit(tree);
    ASSERT_TRUE(lit.has_value()) << k.text;
    EXPECT_EQ(lit->kind, k.kind) << k.text;
    EXPECT_EQ(lit->value, k.value) << k.text;
    EXPECT_EQ(lit->suffix, k.suffix) << k.text;
    EXPECT_EQ(lit->span, Span{9});
  }
}

// Long literals in other bases convert exactly: the fast conversion agrees
// with digit-by-digit arithmetic on numbers long enough for every path of it.
TEST(SyntaxLit, LongLiteralsConvertExactly) {
  // Multiplies the decimal number so far by the base and adds the next digit. For `1f` in base 16,
  // [0] becomes [1], then 1 * 16 + 15 = 31 leaves 1 with carry 3, which goes in front: [3, 1]. The
  // time grows with the square of the length, hence the few thousand digits at most.
  auto slow = [](const std::string& digits, int base) {
    std::vector<int> dec{0};  // most significant first
    for (char ch : digits) {
      int carry = ch <= '9' ? ch - '0' : ch - 'a' + 10;
      for (size_t k = dec.size(); k-- > 0;) {
        int v = dec[k] * base + carry;
        dec[k] = v % 10;
        carry = v / 10;
      }
      // The carry left over can have two digits (up to 15 in base 16), so it is split from the low
      // end, each digit going in front of the one before.
      while (carry > 0) {
        dec.insert(dec.begin(), carry % 10);
        carry /= 10;
      }
    }
    size_t k = 0;
    while (k + 1 < dec.size() && dec[k] == 0) ++k;
    std::string out;
    for (; k < dec.size(); ++k) out.push_back(static_cast<char>('0' + dec[k]));
    return out;
  };
  struct Case {
    const char* prefix;
    int base;
    size_t length;
  };
  uint32_t seed = 12345;
  // Besides round lengths there are the odd ones 4099 and 5001, and 60 digits, short but still far
  // beyond 64 bits.
  for (const Case& k : {Case{"0x", 16, 6000}, Case{"0x", 16, 4099}, Case{"0o", 8, 5001},
                        Case{"0b", 2, 8000}, Case{"0x", 16, 60}}) {
    std::string digits;
    for (size_t i = 0; i < k.length; ++i) {
      // The unsigned product wraps modulo 2^32, so the digits are the same on each run and a
      // failure can be repeated. The digit comes from the upper half because the low bits of such
      // a generator repeat after short periods.
      seed = seed * 1103515245 + 12345;
      digits.push_back("0123456789abcdef"[(seed >> 16) % k.base]);
    }
    digits[0] = '0';  // a leading zero is no digit of the value
    auto lit = classify_lit(TokenTree::literal(k.prefix + digits, Span{1}));
    ASSERT_TRUE(lit.has_value());
    ASSERT_EQ(lit->kind, LitKind::Int);
    EXPECT_EQ(lit->value, slow(digits, k.base)) << k.prefix << " " << k.length;
  }
}

// Beyond what digit-by-digit arithmetic checks in time, the value must
// still agree with the literal modulo a few primes (rounding errors in the
// fast multiplication would show here first).
TEST(SyntaxLit, VeryLongLiteralsKeepTheirResidues) {
  std::string text = "0x";
  uint32_t seed = 99;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    text.push_back("0123456789abcdef"[(seed >> 16) % 16]);
  }
  auto lit = classify_lit(TokenTree::literal(text, Span{1}));
  ASSERT_TRUE(lit.has_value());
  // Moduli below 2^32 keep `hex * 16 + 15` and `dec * 10 + 9` within 64 bits. A single wrong
  // decimal digit changes the value by 1 to 9 times a power of ten, which none of these primes
  // divides, so it shows in each remainder.
  for (uint64_t p : {1000000007ull, 998244353ull, 4294967291ull}) {
    uint64_t hex = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      char ch = text[i];
      hex = (hex * 16 + static_cast<uint64_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10)) % p;
    }
    uint64_t dec = 0;
    for (char ch : lit->value) dec = (dec * 10 + static_cast<uint64_t>(ch - '0')) % p;
    EXPECT_EQ(dec, hex) << p;
  }
}

TEST(SyntaxLit, ParsesBooleansAndNegativeNumbers) {
  // One cursor runs through the three parses, so each has to consume exactly its own tokens:
  // `true`, then `-` and `2.5` together, then `false`.
  TokenStream s;
  s.push(TokenTree::ident("true", Span{1}));
  s.push(TokenTree::punct('-', Spacing::Alone, Span{2}));
  s.push(TokenTree::literal("2.5", Span{3}));
  s.push(TokenTree::ident("false", Span{4}));
  Cursor c(s);
  auto t = parse_lit(c);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->kind, LitKind::Bool);
  EXPECT_TRUE(t->bool_value);
  auto neg = parse_lit(c);
  ASSERT_TRUE(neg.ok());
  EXPECT_EQ(neg->kind, LitKind::Float);
  EXPECT_EQ(neg->value, "-2.5");
  // The literal's span is that of the number, 3. The sign keeps its own span 2, which shows again
  // on the first printed token.
  EXPECT_EQ(neg->span, Span{3});
  TokenStream printed;
  print(*neg, printed);
  EXPECT_EQ(tokens::to_string(printed), "- 2.5");
  EXPECT_EQ(printed[0].span(), Span{2});
  auto f = parse_lit(c);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->bool_value);
  EXPECT_EQ(f->value, "false");
  EXPECT_TRUE(c.eof());
}

TEST(SyntaxLit, RejectsWhatIsNotALiteral) {
  auto reject = [](TokenStream s, const char* message, Span at) {
    Cursor c(s);
    auto r = parse_lit(c);
    ASSERT_FALSE(r.ok()) << tokens::to_string(s);
    EXPECT_EQ(r.error().message, message);
    EXPECT_EQ(r.error().start, at);
  };
  TokenStream ident;
  ident.push(TokenTree::ident("x", Span{5}));
  reject(ident, "expected literal", Span{5});
  // A minus before a string does not start a literal, and the error points at the minus (6), not
  // at the string (7).
  TokenStream minus_str;
  minus_str.push(TokenTree::punct('-', Spacing::Alone, Span{6}));
  minus_str.push(TokenTree::literal("\"a\"", Span{7}));
  reject(minus_str, "expected literal", Span{6});
  reject(TokenStream{}, "unexpected end of input, expected literal", Span::call_site());
  // A raw `r#true` is an identifier, not a boolean.
  EXPECT_FALSE(classify_lit(TokenTree::ident("true", Span{1}, true)).has_value());
}

}  // namespace
}  // namespace morvel::syntax
