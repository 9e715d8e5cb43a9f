/*
 * Feeds source text to the lexer and compares what comes back with short text descriptions of the
 * expected trees or with an exact error message. In the table tests a row's source goes through
 * `lex_shape`, which calls `lex` and renders the result with `shape`, so one string comparison
 * covers token kinds, spacing and nesting together. The error table calls `lex` directly and
 * compares the bare message. The remaining tests cover what a table can't: the span on each tree,
 * random input that must survive printing and lexing again, and nesting too deep for a recursive
 * walk.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/text.h"
#include "tokens/lex.h"
#include "tokens/tokens.h"

namespace morvel::tokens {
namespace {

// Every tree with its kind: `id:x` (raw: `id:r#x`), `p:+` (Joint: `p:+J`),
// `lit:text`, groups in their delimiters.
std::string shape(const TokenStream& stream) {
  // Each nested call starts with its own empty string, so the separator test below works per
  // group: the first tree in a group gets no leading space, and an empty group prints as its two
  // delimiters alone.
  std::string out;
  for (const TokenTree& t : stream) {
    if (!out.empty()) out += ' ';
    switch (t.kind()) {
      case TokenTree::Kind::Ident:
        // `text()` gives the name without its raw prefix, so the prefix is put back here;
        // otherwise `r#fn` and `fn` would have the same shape and a lost raw flag would go
        // unnoticed.
        out += "id:" + std::string(t.is_raw() ? "r#" : "") + t.text();
        break;
      case TokenTree::Kind::Punct:
        // Spacing is part of the shape: `;;` gives `p:;J p:;`, because the first `;` touches
        // another punct and the second does not.
        out += "p:" + std::string(1, t.ch()) + (t.spacing() == Spacing::Joint ? "J" : "");
        break;
      case TokenTree::Kind::Literal:
        // The literal's text is its source spelling, with quotes, prefix, escapes and suffix, so
        // `"a"suffix` stays one `lit:` entry.
        out += "lit:" + t.text();
        break;
      case TokenTree::Kind::Group: {
        // A two-character string holds the opening and closing delimiter, read below as `d[0]` and
        // `d[1]`. A group with no delimiter shows as `<>`, which can't be mistaken for puncts,
        // since those carry `p:`.
        const char* d = t.delimiter() == Delimiter::Parenthesis ? "()"
                        : t.delimiter() == Delimiter::Bracket   ? "[]"
                        : t.delimiter() == Delimiter::Brace     ? "{}"
                                                                : "<>";
        out += d[0] + shape(t.stream()) + d[1];
        break;
      }
    }
  }
  return out;
}

// The shape of what `source` lexes into, or "error: " and the message.
std::string lex_shape(std::string_view source) {
  Result<TokenStream> trees = lex(source);
  // An expected shape that starts with `error: ` would also match here, so a table row can't
  // confuse a failure with a stream: shapes of trees start with a kind tag or a delimiter.
  if (!trees) return "error: " + std::string(trees.error().message);
  return shape(*trees);
}

// `shape` is the expected result. In the error table it holds the message alone, without the
// `error: ` that `lex_shape` adds.
struct Case {
  std::string source;
  std::string shape;
};

// Uses EXPECT, so a failing row is reported with its source and the rows after it still run.
void expect_shapes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(lex_shape(c.source), c.shape) << "source: " << c.source;
  }
}

// Joint depends on the very next character being punctuation. In `=-1` the `=` is Joint because
// `-` follows, while `-` is alone because a literal follows. The quote of a lifetime is itself a
// Joint punct followed by an identifier.
TEST(LexerTokens, PunctuationIdentifiersAndGroups) {
  expect_shapes({
      {"a::b", "id:a p::J p:: id:b"},
      {";;", "p:;J p:;"},
      {"=-1", "p:=J p:- lit:1"},
      {"x += y", "id:x p:+J p:= id:y"},
      {"a => @~?#$", "id:a p:=J p:> p:@J p:~J p:?J p:#J p:$"},
      // A lifetime or a literal after a punct is no punctuation; a comment
      // in between counts as a space.
      {"&'a", "p:& p:'J id:a"},
      {"-'a'", "p:- lit:'a'"},
      {"+/**/+ +//c\n+", "p:+ p:+ p:+ p:+"},
      {"a /= b */ c", "id:a p:/J p:= id:b p:*J p:/ id:c"},
      {"_ true false self", "id:_ id:true id:false id:self"},
      {"r#fn r#a#b", "id:r#fn id:r#a p:# id:b"},
      {"\xC3\xA9t\xC3\xA9 \xD0\x9C\xD0\xBE\xD1\x81 a\xE2\x80\x8D"
       "b",
       "id:été id:Мос id:a\u200db"},
      {"( [ { } ] ) a(b[c]{d})", "([{}]) id:a (id:b [id:c] {id:d})"},
      // Every Pattern_White_Space character separates, CRLF is LF, and a
      // leading byte-order mark or shebang line is dropped.
      {"a\tb\nc\x0B"
       "d\x0C"
       "e\rf g\xC2\x85h\xE2\x80\x8Ei\xE2\x80\x8Fj\xE2\x80\xA8k\xE2\x80\xA9l",
       "id:a id:b id:c id:d id:e id:f id:g id:h id:i id:j id:k id:l"},
      {"\"a\r\nb\"", "lit:\"a\nb\""},
      {"\xEF\xBB\xBF"
       "a",
       "id:a"},
      {"#!/bin/run\nx", "id:x"},
      {"#![x]", "p:#J p:! [id:x]"},
      {"", ""},
  });
}

// A quote opens either a lifetime or a character, and the closing quote decides: `'a` gives two
// trees, `'a'` one. In `'a'b'c'` the `b` is taken as the suffix of the first literal, so a new
// character literal starts at the next quote.
TEST(LexerTokens, LifetimesAndCharacters) {
  expect_shapes({
      {"'a 'static '_", "p:'J id:a p:'J id:static p:'J id:_"},
      {"'r#fn", "p:'J id:r#fn"},
      {"<'a, T>", "p:< p:'J id:a p:, id:T p:>"},
      {"'a: loop {}", "p:'J id:a p:: id:loop {}"},
      {"'a' 'a'x ' ' '\"'", "lit:'a' lit:'a'x lit:' ' lit:'\"'"},
      {R"('\'' '\\' '\n' '\x7f' '\u{1F600}')",
       R"(lit:'\'' lit:'\\' lit:'\n' lit:'\x7f' lit:'\u{1F600}')"},
      {"'\xC3\xA9' '\xF0\x9F\x98\x80'", "lit:'é' lit:'😀'"},
      {R"(b'x' b'\xff' b'\'')", R"(lit:b'x' lit:b'\xff' lit:b'\'')"},
      {"'a'b'c'", "lit:'a'b lit:'c'"},
  });
}

// A raw string ends at the first quote followed by as many `#` as opened it, so `r#"a"##` leaves
// one `#` over as a punct. The row with 255 `#` is the largest count accepted; the error table has
// 256.
TEST(LexerTokens, StringLiterals) {
  expect_shapes({
      {R"("a\n\r\t\\\0\'\"\x7f\u{10FFFF}\u{1_F6_00}")",
       R"(lit:"a\n\r\t\\\0\'\"\x7f\u{10FFFF}\u{1_F6_00}")"},
      {"\"one \\\n   two\" \"\\\"//\"", "lit:\"one \\\n   two\" lit:\"\\\"//\""},
      {"\"a\"suffix \"\"x", "lit:\"a\"suffix lit:\"\"x"},
      {R"(r"a\" r#"a"b"# r##"a"#b"## r#"a"##)",
       R"(lit:r"a\" lit:r#"a"b"# lit:r##"a"#b"## lit:r#"a"# p:#)"},
      {R"(b"a\xff\0" br"\x" br#"a"#)", R"(lit:b"a\xff\0" lit:br"\x" lit:br#"a"#)"},
      {R"(c"a\xff\u{e9}" cr"a" cr#"a"#s)", R"(lit:c"a\xff\u{e9}" lit:cr"a" lit:cr#"a"#s)"},
      {"r" + std::string(255, '#') + "\"a\"" + std::string(255, '#'),
       "lit:r" + std::string(255, '#') + "\"a\"" + std::string(255, '#')},
  });
}

// Letters are read by base: in `0x1e3` the `e` is a digit, in `1e10` it starts an exponent. In
// `x.0.1` the lexer yields the float `0.1`, so splitting it into two field accesses is left to
// whoever reads the trees.
TEST(LexerTokens, Numbers) {
  expect_shapes({
      {"0 1u8 0xffu32 0o17i8 0b1010_u8 1_000i64 1_",
       "lit:0 lit:1u8 lit:0xffu32 lit:0o17i8 "
       "lit:0b1010_u8 lit:1_000i64 lit:1_"},
      {"0x1e3 0x01_f32 0b1f32 5f32", "lit:0x1e3 lit:0x01_f32 lit:0b1f32 lit:5f32"},
      {"1.0 1e10 1E+1_0 1.5E-3f64 12e+99_f64 1e_3",
       "lit:1.0 lit:1e10 lit:1E+1_0 lit:1.5E-3f64 "
       "lit:12e+99_f64 lit:1e_3"},
      // A dot joins a number only when no range, field or method follows.
      {"2.", "lit:2."},
      {"2. x", "lit:2. id:x"},
      {"2..3", "lit:2 p:.J p:. lit:3"},
      {"2.foo() 2._x 1.e3", "lit:2 p:. id:foo () lit:2 p:. id:_x lit:1 p:. id:e3"},
      {"1.0.0 x.0.1", "lit:1.0 p:. lit:0 id:x p:. lit:0.1"},
      {"-1", "p:- lit:1"},
  });
}

TEST(LexerDoc, CommentsBecomeDocAttributes) {
  expect_shapes({
      {"// plain\n/* plain /* nested */ */ //// four\n/***/ /**/ x", "id:x"},
      {"/// a \"b\"", R"(p:# [id:doc p:= lit:" a \"b\""])"},
      {"//! inner\nx", R"(p:# p:! [id:doc p:= lit:" inner"] id:x)"},
      {"/** block */", R"(p:# [id:doc p:= lit:" block "])"},
      {"/*! block */", R"(p:# p:! [id:doc p:= lit:" block "])"},
      {"/** a /* b */ c */", R"(p:# [id:doc p:= lit:" a /* b */ c "])"},
      {"///\n/*!*/", R"(p:# [id:doc p:= lit:""] p:# p:! [id:doc p:= lit:""])"},
      {"/// a\r\nb", R"(p:# [id:doc p:= lit:" a"] id:b)"},
      // Escaped per character as the compiler's debug formatting does:
      // controls, combining marks and invisible characters as \u{..}.
      {std::string("///\t\\'\0\x01\x7f", 9), R"(p:# [id:doc p:= lit:"\t\\\'\0\u{1}\u{7f}"])"},
      {"/// e\xCC\x81 \xC2\xA0 \xE2\x80\x8B \xC3\xA9\xF0\x9F\x98\x80",
       "p:# [id:doc p:= lit:\" e\\u{301} \\u{a0} \\u{200b} é😀\"]"},
  });
}

TEST(LexerDoc, EveryTreeCarriesTheGivenSpan) {
  const Span span{7};
  // An explicit work list of streams still to visit. The pointers stay valid because `stream` is
  // neither changed nor destroyed while they are in use.
  std::vector<const TokenStream*> work;
  TokenStream stream = TokenStream::parse("/// d\nfn f<'a>(x: [u8; 2]) { \"s\" }", span);
  work.push_back(&stream);
  size_t seen = 0;
  while (!work.empty()) {
    const TokenStream* s = work.back();
    // Popped before the loop pushes nested streams; popping afterwards would remove one of those
    // instead of the stream just visited.
    work.pop_back();
    for (const TokenTree& t : *s) {
      EXPECT_EQ(t.span(), span) << to_string(t);
      ++seen;
      if (t.is_group()) work.push_back(&t.stream());
    }
  }
  // Guards against trees that are missing altogether. The doc attribute gives 5 (`#`, the group
  // and its three trees), `fn f<'a>` 6, the parameter group with its contents 7, and the body with
  // its string 2.
  EXPECT_EQ(seen, 20u);
}

TEST(LexerErrors, BadInputFailsWithTheCompilersMessage) {
  const std::vector<Case> cases = {
      {")", "unexpected closing delimiter: `)`"},
      {"(]", "mismatched closing delimiter: `]`"},
      {"{ (", "this file contains an unclosed delimiter"},
      {"\"abc", "unterminated double quote string"},
      {"\"a\\\"", "unterminated double quote string"},
      {"b\"a", "unterminated double quote byte string"},
      {"c\"a", "unterminated C string"},
      {"r#\"a\"", "unterminated raw string"},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation: x"},
      {"r" + std::string(256, '#') + "\"a\"" + std::string(256, '#'),
       "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found "
       "256"},
      {"'", "unterminated character literal"},
      {"'\\'", "unterminated character literal"},
      {"b'a", "unterminated byte constant"},
      {"/* a /* b */", "unterminated block comment"},
      {"/** a", "unterminated block doc-comment"},
      {"''", "empty character literal"},
      {"'ab'", "character literal may only contain one codepoint"},
      {"'''", "character constant must be escaped: `'`"},
      {"'\t'", "character constant must be escaped: `\\t`"},
      {"b'\xC3\xA9'", "non-ASCII character in byte literal"},
      {"b\"\xC3\xA9\"", "non-ASCII character in byte string literal"},
      {"br\"\xC3\xA9\"", "non-ASCII character in raw byte string literal"},
      {"'1", "lifetimes cannot start with a number"},
      {"'a#", "prefix `'a` is unknown"},
      {"'r#_", "`_` cannot be a raw lifetime"},
      {"r#crate", "`crate` cannot be a raw identifier"},
      {"a\"x\"", "prefix `a` is unknown"},
      {"c'x'", "prefix `c` is unknown"},
      {"b#", "prefix `b` is unknown"},
      {R"("\q")", "unknown character escape: `q`"},
      {R"(b"\q")", "unknown byte escape: `q`"},
      {R"("\x8")", "numeric character escape is too short"},
      {R"("\x80")", "out of range hex escape"},
      {R"("\u{}")", "empty unicode escape"},
      {R"("\u{1234567}")", "overlong unicode escape"},
      {R"("\u{d800}")", "invalid unicode character escape"},
      {R"("\u{110000}")", "invalid unicode character escape"},
      {R"("\u{12")", "unterminated unicode escape"},
      {R"("\u12")", "incorrect unicode escape sequence"},
      {R"(b"\u{41}")", "unicode escape in byte string"},
      {R"(c"\0")", "null characters in C string literals are not supported"},
      {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead"},
      {"/// a\rb", "bare CR not allowed in doc-comment"},
      {"\"a\"_", "underscore literal suffix is not allowed"},
      {"0x", "no valid digits found for number"},
      {"0b102", "invalid digit for a base 2 literal"},
      {"0o78", "invalid digit for a base 8 literal"},
      {"1e", "expected at least one digit in exponent"},
      {"2.0em", "expected at least one digit in exponent"},
      {"0b1e3", "binary float literal is not supported"},
      {"0x1.5", "hexadecimal float literal is not supported"},
      {"a \\ b", "unknown start of token: \\"},
      {"`", "unknown start of token: `"},
      {std::string("\0", 1), "unknown start of token: \\u{0}"},
      {"\xC2\xA0", "unknown start of token: \\u{a0}"},
      {"a\xFF", "stream did not contain valid UTF-8"},
      {"\"\xC0\x80\"", "stream did not contain valid UTF-8"},
      {"\xED\xA0\x80", "stream did not contain valid UTF-8"},
      {"\xF0\x9F\x98", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    Result<TokenStream> trees = lex(c.source);
    // An ASSERT because the next line reads the error, which only a failed result has. It ends the
    // whole test at the first input that lexes.
    ASSERT_FALSE(trees.ok()) << "no error for: " << c.source;
    EXPECT_EQ(trees.error().message, c.shape) << "source: " << c.source;
  }
}

// Arbitrary fragments glued together either fail or lex into trees that
// print back to text lexing into the same trees: no token may swallow or drop
// part of its neighbours. (No CR among them: a string continuation may keep
// CRs, and CR CR LF is not stable under the CRLF reading.)
TEST(LexerErrors, RandomInputFailsOrRoundTrips) {
  // Chosen so that neighbours combine into something else: `/` and `*` open a comment, `r` and `#`
  // start a raw form, `1`, `.` and `e` make partial floats. Multi-byte characters are single
  // fragments, so gluing never splits one; `\xFF` is the deliberately invalid byte.
  const std::vector<std::string> fragments = {
      "'",       "\"",  "r",  "#",  "b",        "c",    "\\",
      "0",       "1",   ".",  "e",  "x",        "_",    "/",
      "*",       "!",   "\n", " ",  "u{",       "}",    "(",
      ")",       "[",   "]",  "a",  "\xC3\xA9", "+",    ":",
      "=",       "f32", "\t", "//", "/*",       "*/",   "///",
      "/**",     "r#",  "br", "cr", "'a",       "\xFF", "\xE2\x80\x8D",
      "\xCC\x81"};
  // A fixed seed, with plain `%` instead of a library distribution, whose results may differ
  // between standard libraries, gives the same sources on every platform.
  std::mt19937 rng(12345);
  size_t lexed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string source;
    const int n = 1 + static_cast<int>(rng() % 10);
    for (int k = 0; k < n; ++k) source += fragments[rng() % fragments.size()];
    Result<TokenStream> trees = lex(source);
    if (!trees) continue;
    const TokenStream& first = *trees;
    ++lexed;
    // Printed with a leading space, which keeps a `#!` from reading as a shebang.
    const std::string printed(" " + to_string(first));
    // If the printed text fails to lex, `lex_shape` returns an `error: ` string, so that case
    // fails this comparison too. Spacing is compared as well, so printing must keep Joint puncts
    // together and separate alone ones.
    ASSERT_EQ(lex_shape(printed), shape(first)) << "source: " << source << "\nprinted: " << printed;
  }
  // Rejected sources are skipped, so without this floor a lexer that refused everything would
  // pass.
  EXPECT_GT(lexed, 2000u);  // enough of them lex at all
}

// Avoids `shape` and `to_string` and walks down with a loop, so the test itself needs no stack per
// level.
TEST(LexerDepth, MillionDeepNestingLexesAndDropsWithoutRecursion) {
  const size_t depth = 1000000;
  std::string source;
  source.reserve(depth * 2);
  for (size_t i = 0; i < depth; ++i) source += "([{"[i % 3];
  // The test sees `i` before the decrement and the body after it, so `i` runs from `depth - 1`
  // down to 0 without the unsigned value wrapping inside the loop. Closers thus mirror the
  // openers: `([{` is followed by `}])`.
  for (size_t i = depth; i-- > 0;) source += ")]}"[i % 3];
  {
    // Lives in its own block so that the million nested groups are destroyed here, which is part
    // of what is tested.
    TokenStream stream = TokenStream::parse(source);
    ASSERT_EQ(stream.size(), 1u);
    const TokenTree* t = &stream[0];
    size_t levels = 1;
    while (!t->stream().empty()) {
      t = &t->stream()[0];
      ++levels;
    }
    // The count starts at 1 for the outermost group and stops at the innermost, which is empty:
    // `([])` would give 2.
    EXPECT_EQ(levels, depth);
  }
  // Failing at the bottom drops the million open groups as well.
  source.resize(depth);
  // The first `depth` characters are exactly the openers, so the backslash, which starts no token,
  // sits inside all of them.
  source += "\\";
  EXPECT_FALSE(lex(source).ok());
}

}  // namespace
}  // namespace morvel::tokens
