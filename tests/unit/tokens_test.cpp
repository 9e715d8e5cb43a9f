#include "tokens/tokens.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "frame.h"
#include "support/fake_host.h"
#include "tokens/chars.h"
#include "tokens/codec.h"
#include "tokens/error.h"
#include "tokens/quote.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace {

using namespace morvel::tokens;
using morvel::testing::FakeHost;

// Sends `stream` through the codec as the binding would and returns what the
// core sees: a decoded top level whose groups are fetched on demand.
struct Crossing {
  FakeHost host;
  Vec<uint8_t> bytes;
  struct Source : HostSource {
    FakeHost* host = nullptr;
    Source() : HostSource(&Source::fetch_level) {}
    static TokenStream fetch_level(const HostSource& self, uint32_t origin, bool spelled) {
      FakeHost& host = *static_cast<const Source&>(self).host;
      const uint8_t* data;
      size_t size;
      const uint32_t mode = spelled ? MorvelFetchSpelled : MorvelFetchShape;
      if (host.host()->fetch(host.host()->ctx, origin, mode, &data, &size) != 0) {
        throw std::runtime_error("fetch");
      }
      return codec::decode_level(data, size, &self).value();
    }
  } source;
  TokenStream seen;

  explicit Crossing(const TokenStream& stream) {
    source.host = &host;
    bytes = host.hand_over(stream);
    seen = codec::decode_level(bytes.data(), bytes.size(), &source).value();
  }
  TokenStream back(const TokenStream& out) {
    auto encoded = codec::encode(out);
    return host.take(encoded.data(), encoded.size());
  }
};

TEST(TokensCodec, RoundTripKeepsEveryTreeAndFetchesOnlyWhatIsRead) {
  const char* sources[] = {
      "fn r#fn<'a>(x: &'a u8) -> [u8; 4] { x ;; }",
      "\"a\\n\" r#\"raw\"# b'x' c\"c\" 1_000u64 0x1f 2.5e3f32 'c' - 1",
      "( [ { } ] ) a::b =>",
  };
  for (const char* src : sources) {
    TokenStream input = TokenStream::parse(src);
    Crossing c(input);
    EXPECT_EQ(c.host.fetches(), 0u) << src;
    EXPECT_EQ(to_string(c.seen), to_string(input)) << src;  // reading forces fetches
    TokenStream back = c.back(c.seen);
    EXPECT_EQ(to_string(back), to_string(input)) << src;
  }
}

TEST(TokensCodec, UnreadGroupsTravelBackAsReferences) {
  Crossing c(TokenStream::parse("async fn f() { let a = (1, [2, {3}]); }"));
  ASSERT_TRUE(c.seen.back().is_unread());
  auto encoded = codec::encode(c.seen);
  // Five top-level trees, each a 9-byte reference; nothing inside the body.
  EXPECT_EQ(encoded.size(), 5u * 9u);
  EXPECT_EQ(c.host.fetches(), 0u);
}

TEST(TokensCodec, ChangedSpacingIsSpelledOutAndNewSpansAreKept) {
  Crossing c(TokenStream::parse(";;"));
  TokenStream out = c.seen;
  out[0].set_spacing(Spacing::Alone);
  out[1].set_span(Span{1});
  TokenStream back = c.back(out);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].spacing(), Spacing::Alone);
  EXPECT_EQ(back[1].span(), Span{1});
}

TEST(TokensCodec, ShapeOnlyFetchKeepsEveryTreeButTheTexts) {
  Crossing c(TokenStream::parse("{ let r#x = \"s\"; f(1)?; 'a: loop {} }"));
  const TokenTree& block = c.seen[0];
  const TokenStream& shape = block.shape();
  const TokenStream spelled = TokenStream::parse("let r#x = \"s\"; f(1)?; 'a: loop {}");
  ASSERT_EQ(shape.size(), spelled.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    const TokenTree& t = shape[i];
    EXPECT_EQ(t.kind(), spelled[i].kind()) << i;
    EXPECT_EQ(t.span().id, t.origin() + 1) << i;
    EXPECT_EQ(to_string(c.host.trees()[t.origin()]), to_string(spelled[i])) << i;
    EXPECT_EQ(t.is_spelled(), !t.is_ident() && !t.is_literal()) << i;
    if (t.is_punct()) {
      EXPECT_EQ(t.ch(), spelled[i].ch()) << i;
    }
  }
  EXPECT_EQ(c.host.shape_fetches(), 1u);
  // Reading a text the core chose not to fetch is a fault, not an empty name.
  EXPECT_DEATH((void)shape[0].text(), "");
  EXPECT_DEATH((void)shape[0].is_ident("let"), "");
  // The shape goes back as references, which the host spells itself.
  TokenStream back = c.back(shape);
  EXPECT_EQ(to_string(back), to_string(spelled));
  // Asking for the contents afterwards fetches them spelled.
  const TokenStream& full = block.stream();
  EXPECT_EQ(c.host.fetches(), 2u);
  EXPECT_EQ(c.host.shape_fetches(), 1u);
  EXPECT_EQ(to_string(full), to_string(spelled));
  EXPECT_EQ(&block.shape(), &full);
}

TEST(TokensCodec, MalformedInputIsAnError) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {1, 0, 0, 0},
      {1, 0, 0, 0, 9, 0, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0, 0, 0, 200, 0, 0, 0, 'a'},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 7},
  };
  for (const auto& in : inputs) {
    Result<TokenStream> level = codec::decode_level(in.data(), in.size(), nullptr);
    ASSERT_FALSE(level.ok());
    EXPECT_EQ(level.error().message, "malformed token stream from the compiler");
  }
}

TEST(TokensModel, MillionDeepNestingIsBuiltPrintedAndDroppedWithoutRecursion) {
  std::string src(1'000'000, '(');
  src.append(1'000'000, ')');
  TokenStream deep = TokenStream::parse(src);
  EXPECT_EQ(to_string(deep).size(), src.size());
  TokenStream copy = TokenStream::parse(src, Span{3});
  EXPECT_EQ(copy.front().span(), Span{3});
  auto encoded = codec::encode(copy);
  EXPECT_EQ(encoded.size(), 1'000'000u * 7u);
}

// The code point tables are searched for the last range that starts at or
// before a code point; the ends of ranges, the gaps between them and the
// points before the first and after the last are where a search goes wrong.
TEST(TokensChars, RangeSearchFindsBothEndsAndNoGap) {
  // The ranges packed as the generated tables are (three bytes a code point,
  // high byte first), and their starts as a table of records.
  constexpr char table[] =
      "\x00\x00\x41\x00\x00\x5A"
      "\x00\x00\x61\x00\x00\x61"
      "\x00\x01\x00\x00\x01\x7F"
      "\x01\xF6\x00\x01\xF6\x4F";
  const struct { uint32_t first; } starts[] = {{0x41}, {0x61}, {0x100}, {0x1F600}};
  const struct {
    uint32_t cp;
    size_t starting_by;
    bool in;
  } cases[] = {
      {0x00, 0, false},     {0x40, 0, false},   {0x41, 1, true},    {0x5A, 1, true},
      {0x5B, 1, false},     {0x60, 1, false},   {0x61, 2, true},    {0x62, 2, false},
      {0xFF, 2, false},     {0x100, 3, true},   {0x17F, 3, true},   {0x180, 3, false},
      {0x1F5FF, 3, false},  {0x1F600, 4, true}, {0x1F64F, 4, true}, {0x1F650, 4, false},
      {0x10FFFF, 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_starting_by(starts, c.cp), c.starting_by) << std::hex << c.cp;
    EXPECT_EQ(in_ranges(table, c.cp), c.in) << std::hex << c.cp;
  }
  constexpr char one[] = "\x00\x00\x30\x00\x00\x39";
  EXPECT_FALSE(in_ranges(one, 0x2F));
  EXPECT_TRUE(in_ranges(one, 0x30));
  EXPECT_FALSE(in_ranges(one, 0x3A));
}

// Appending or pushing an array's own elements while it grows: the new
// elements must be made before the old buffer goes.
TEST(TokensVec, AppendsAndPushesItsOwnElementsAcrossGrowth) {
  TokenStream s = TokenStream::parse("a b c");
  for (int round = 0; round < 4; ++round) s.append(s);
  ASSERT_EQ(s.size(), 48u);
  EXPECT_EQ(to_string(s[47]), "c");
  Vec<std::string> words{"one", "two", "three", "four"};
  for (int i = 0; i < 20; ++i) words.push_back(words[size_t(i)]);
  ASSERT_EQ(words.size(), 24u);
  EXPECT_EQ(words[23], "four");
  words.emplace_back(words.front());
  EXPECT_EQ(words.back(), "one");
}

// An element that throws while being copied in leaves the array as it was
// and frees what was made (the sanitizer run reports a leak otherwise).
TEST(TokensVec, ThrowingCopyLeavesTheArrayAsItWas) {
  struct Fragile {
    std::string text;
    int* copies_left;
    Fragile(std::string t, int* left) : text(std::move(t)), copies_left(left) {}
    Fragile(const Fragile& o) : text(o.text), copies_left(o.copies_left) {
      if ((*copies_left)-- == 0) throw std::runtime_error("copy");
    }
    Fragile(Fragile&&) noexcept = default;
  };
  int left = 1000;
  Vec<Fragile> v;
  for (int i = 0; i < 4; ++i) v.emplace_back("a long enough string to sit on the heap", &left);
  const Vec<Fragile> more(v);
  for (int fail_at : {0, 2}) {
    left = fail_at;
    EXPECT_THROW(v.append(more.begin(), more.end()), std::runtime_error);
    EXPECT_EQ(v.size(), 4u);
    left = 0;
    EXPECT_THROW(v.push_back(more[0]), std::runtime_error);
    EXPECT_EQ(v.size(), 4u);
  }
  left = 1000;
  v.append(more.begin(), more.end());
  EXPECT_EQ(v.size(), 8u);
  EXPECT_EQ(v[7].text, more[3].text);
}

// Texts on both sides of the inline size, moved, copied, and appended to
// from themselves as they move to the heap.
TEST(TokensText, KeepsItsBytesAcrossTheInlineLimitMovesAndSelfAppends) {
  for (size_t n : {0, 1, 15, 16, 17, 40}) {
    std::string want(n, 'x');
    for (size_t i = 0; i < n; ++i) want[i] = char('a' + i % 26);
    Text t(want);
    EXPECT_EQ(t, want);
    Text copy = t;
    Text moved = std::move(t);
    EXPECT_EQ(moved, want);
    EXPECT_EQ(copy, want);
    EXPECT_TRUE(t.empty());
    moved = copy;
    moved += moved;
    moved.append(moved.view().substr(0, n / 2));
    EXPECT_EQ(moved, want + want + want.substr(0, n / 2)) << n;
    copy = std::move(moved);
    EXPECT_EQ(copy.size(), 2 * n + n / 2);
  }
  Text built;
  for (int i = 0; i < 40; ++i) built.push_back(char('0' + i % 10));
  EXPECT_EQ(built, "0123456789012345678901234567890123456789");
  EXPECT_EQ(Text("<") + built.view().substr(0, 3) + ">", "<012>");
}

TEST(TokensText, DecimalWritesEveryDigit) {
  EXPECT_EQ(Text::decimal(0), "0");
  EXPECT_EQ(Text::decimal(7), "7");
  EXPECT_EQ(Text::decimal(1000000000), "1000000000");
  EXPECT_EQ(Text::decimal(UINT64_MAX), "18446744073709551615");
}

// Str stands in for std::string_view in the core: it must search, slice and
// compare as std::string_view does, except that a position past the end
// clamps where std::string_view throws.
TEST(TokensStr, SearchesSlicesAndComparesAsAStringView) {
  const std::string_view texts[] = {"", "a", "abcabd", "aab", "\0x\0", "r#\"q\"#"};
  const std::string_view needles[] = {"", "a", "ab", "abd", "b", "aab", "zz", "\"#"};
  for (std::string_view text : texts) {
    const Str s(text.data(), text.size());
    for (size_t from = 0; from <= text.size() + 1; ++from) {
      for (std::string_view needle : needles) {
        EXPECT_EQ(s.find(Str(needle), from), text.find(needle, from)) << text << " / " << needle;
      }
      for (char c : {'a', 'b', '\0', '#'}) {
        EXPECT_EQ(s.find(c, from), text.find(c, from)) << text << " / " << int(c);
      }
      if (from <= text.size()) {
        EXPECT_EQ(std::string_view(s.substr(from)), text.substr(from));
        EXPECT_EQ(std::string_view(s.substr(from, 2)), text.substr(from, 2));
      } else {
        EXPECT_TRUE(s.substr(from).empty());
      }
    }
    for (std::string_view needle : needles) {
      const Str n(needle);
      EXPECT_EQ(s.starts_with(n), text.starts_with(needle)) << text << " / " << needle;
      EXPECT_EQ(s.ends_with(n), text.ends_with(needle)) << text << " / " << needle;
      EXPECT_EQ(s == n, text == needle) << text << " / " << needle;
    }
  }
  static_assert(Str("fn") == Str("fn") && !(Str("fn") == Str("f")));
}

TEST(TokensError, CompileErrorHasEightTreesWithStartAndEndSpans) {
  Error e{"bad \"thing\"\n", Span{4}, Span{9}};
  TokenStream out = to_compile_error(e);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(to_string(out), ":: core :: compile_error ! {\"bad \\\"thing\\\"\\n\"}");
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(out[i].span(), Span{4}) << i;
  EXPECT_EQ(out[0].spacing(), Spacing::Joint);
  EXPECT_EQ(out[1].spacing(), Spacing::Alone);
  EXPECT_EQ(out[7].span(), Span{9});
  EXPECT_EQ(out[7].stream()[0].span(), Span{9});
}

TEST(TokensError, SpanningARunUsesItsEndsOrTheCallSite) {
  TokenStream run;
  run.push(TokenTree::ident("a", Span{2}));
  run.push(TokenTree::ident("b", Span{5}));
  Error e = Error::spanning(run, "m");
  EXPECT_EQ(e.start, Span{2});
  EXPECT_EQ(e.end, Span{5});
  Error none = Error::spanning(TokenStream{}, "m");
  EXPECT_EQ(none.start, Span::call_site());
  EXPECT_EQ(none.end, Span::call_site());
}

TEST(TokensQuote, SnippetsTakeOneSpanAndKeepLexedSpacing) {
  Quote q;
  q.ident("morvel", Span{1}).code("::runtime::Builder::new()", Span{2});
  TokenStream out = q.take();
  EXPECT_EQ(to_string(out), "morvel :: runtime :: Builder :: new ()");
  EXPECT_EQ(out[1].spacing(), Spacing::Joint);
  EXPECT_EQ(out[2].spacing(), Spacing::Alone);
  EXPECT_EQ(out.back().span(), Span{2});
}

}  // namespace
