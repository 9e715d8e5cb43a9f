// The cursor walks token trees by hand-built streams here, since invisible
// groups only ever come from the compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text.h"
#include "syntax/cursor.h"

namespace morvel::syntax {
namespace {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::TokenStream;
using tokens::TokenTree;

TokenTree id(const char* text, uint32_t span = 1) { return TokenTree::ident(text, Span{span}); }
TokenTree pu(char c, Spacing s = Spacing::Alone, uint32_t span = 1) {
  return TokenTree::punct(c, s, Span{span});
}
TokenTree grp(Delimiter d, std::vector<TokenTree> trees, uint32_t span = 1) {
  TokenStream s;
  for (auto& t : trees) s.push(std::move(t));
  return TokenTree::group(d, std::move(s), Span{span});
}
TokenStream stream(std::vector<TokenTree> trees) {
  TokenStream s;
  for (auto& t : trees) s.push(std::move(t));
  return s;
}

std::string drain(Cursor c) {
  std::string out;
  while (!c.eof()) {
    if (!out.empty()) out += ' ';
    out += tokens::to_string(c.next());
  }
  return out;
}

TEST(SyntaxCursor, StepsThroughInvisibleGroups) {
  // a «b «» «c»» «» d
  TokenStream s = stream(
      {id("a"),
       grp(Delimiter::None, {id("b"), grp(Delimiter::None, {}), grp(Delimiter::None, {id("c")})}),
       grp(Delimiter::None, {}), id("d")});
  EXPECT_EQ(drain(Cursor(s)), "a b c d");

  Cursor c(s);
  c.next();
  ASSERT_TRUE(c.peek()->is_ident("b"));
  // As a tree the next thing is the whole invisible group.
  ASSERT_TRUE(c.peek_tree()->is_group(Delimiter::None));
  EXPECT_EQ(c.peek_nth(1)->text(), "c");
  EXPECT_EQ(c.peek_nth(2)->text(), "d");
  EXPECT_EQ(c.peek_nth(3), nullptr);
  const TokenTree& g = c.next_tree();
  EXPECT_EQ(g.stream().size(), 3u);
  EXPECT_TRUE(c.next().is_ident("d"));
  EXPECT_TRUE(c.eof());
}

TEST(SyntaxCursor, PeekTreeTakesTheOutermostGroupStartingHere) {
  // ««x» y» z: at x, the tree is the outer group; after x, nothing opens here.
  TokenStream s =
      stream({grp(Delimiter::None, {grp(Delimiter::None, {id("x")}), id("y")}), id("z")});
  Cursor c(s);
  EXPECT_EQ(c.peek_tree()->stream().size(), 2u);
  Cursor inner = c;
  inner.next();
  EXPECT_TRUE(inner.peek_tree()->is_ident("y"));
  c.next_tree();
  EXPECT_TRUE(c.peek()->is_ident("z"));
  // Asking for an invisible group by its delimiter takes it whole.
  Cursor d(s), inside(s);
  ASSERT_TRUE(d.group(Delimiter::None, inside));
  EXPECT_EQ(drain(inside), "x y");
}

TEST(SyntaxCursor, ConsumedTokensKeepWholeInvisibleGroups) {
  // x «a «b» c» y: a range that covers a group gives the group back.
  TokenStream s =
      stream({id("x"), grp(Delimiter::None, {id("a"), grp(Delimiter::None, {id("b")}), id("c")}),
              id("y")});
  auto range = [&](int from, int to) {
    Cursor a(s);
    for (int i = 0; i < from; ++i) a.next();
    Cursor b = a;
    for (int i = from; i < to; ++i) b.next();
    TokenStream got = a.tokens_until(b);
    std::string kinds;
    for (const TokenTree& t : got) kinds += t.is_group() ? "G" : t.text();
    return kinds;
  };
  EXPECT_EQ(range(0, 5), "xGy");
  EXPECT_EQ(range(1, 4), "G");
  EXPECT_EQ(range(1, 2), "a");   // the end stands inside the outer group
  EXPECT_EQ(range(1, 3), "aG");  // ... but after the inner one
  EXPECT_EQ(range(2, 4), "Gc");
  EXPECT_EQ(range(3, 3), "");
}

TEST(SyntaxCursor, CopiesAreIndependentLookAhead) {
  TokenStream s = stream({grp(Delimiter::None, {id("a"), id("b")}), id("c")});
  Cursor c(s);
  Cursor ahead = c;
  ahead.next();
  ahead.next();
  EXPECT_TRUE(ahead.peek()->is_ident("c"));
  EXPECT_TRUE(c.peek()->is_ident("a"));
  c = ahead;
  EXPECT_TRUE(c.next().is_ident("c"));
  EXPECT_TRUE(c.eof());
}

TEST(SyntaxCursor, SpansAtTheEndOfAScope) {
  TokenStream s = stream({grp(Delimiter::Parenthesis, {id("a", 5)}, 7), grp(Delimiter::None, {})});
  Cursor c(s), inside(s);
  ASSERT_TRUE(c.group(Delimiter::Parenthesis, inside));
  EXPECT_EQ(inside.span(), Span{5});
  inside.next();
  EXPECT_EQ(inside.span(), Span{7});
  EXPECT_EQ(inside.prev_span(), Span{5});
  EXPECT_TRUE(c.eof());  // the empty invisible group ends the stream too
  EXPECT_EQ(c.span(), Span::call_site());

  Error e = inside.error_expected("`,`").error();
  EXPECT_EQ(e.message, "unexpected end of input, expected `,`");
  EXPECT_EQ(e.start, Span{7});
  Cursor again(s);
  EXPECT_EQ(again.error_expected("identifier").error().message, "expected identifier");
  EXPECT_EQ(again.error_expected("identifier").error().start, Span{7});
  EXPECT_EQ(again.expect_eof().error().message, "unexpected token");
  EXPECT_FALSE(again.group(Delimiter::Brace, inside));
  EXPECT_EQ(again.expect_group(Delimiter::Brace, "curly braces").error().message,
            "expected curly braces");
}

TEST(SyntaxCursor, MultiCharacterPunctuationNeedsJointSpacing) {
  struct Case {
    TokenStream input;
    const char* op;
    bool matches;
  };
  std::vector<Case> cases = {
      {stream({pu(':', Spacing::Joint), pu(':')}), "::", true},
      {stream({pu(':'), pu(':')}), "::", false},
      {stream({pu(':', Spacing::Joint), pu(':')}), ":", true},
      {stream({pu('-', Spacing::Joint), pu('>')}), "->", true},
      {stream({pu('-', Spacing::Joint), id("x")}), "->", false},
      // `>` opens `>>` and `>=`, so one generic list can close before either.
      {stream({pu('>', Spacing::Joint), pu('>')}), ">", true},
      {stream({pu('>', Spacing::Joint), pu('=')}), ">", true},
      {stream({pu('.', Spacing::Joint), pu('.', Spacing::Joint), pu('.')}), "...", true},
      {stream({pu('.', Spacing::Joint), pu('.'), pu('.')}), "...", false},
      // An invisible group boundary comes between the two characters.
      {stream({grp(Delimiter::None, {pu(':', Spacing::Joint)}), pu(':')}), "::", true},
  };
  for (auto& k : cases) {
    Cursor c(k.input);
    EXPECT_EQ(c.peek_punct(k.op), k.matches) << tokens::to_string(k.input) << " vs " << k.op;
    TokenStream out;
    EXPECT_EQ(c.eat_punct(k.op, &out), k.matches);
    EXPECT_EQ(out.size(), k.matches ? std::string(k.op).size() : 0u);
  }
  TokenStream s = stream({pu('=', Spacing::Alone, 3)});
  Cursor c(s);
  auto r = c.expect_punct("=>");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "expected `=>`");
  EXPECT_EQ(r.error().start, Span{3});
}

TEST(SyntaxCursor, KeywordsIdentifiersAndLifetimes) {
  TokenStream s = stream({id("fn"), TokenTree::ident("fn", Span{1}, true), id("name"),
                          pu('\'', Spacing::Joint), id("a"), id("_")});
  Cursor c(s);
  EXPECT_FALSE(c.expect_ident().ok());
  EXPECT_TRUE(c.eat_keyword("fn"));
  EXPECT_FALSE(c.peek_keyword("fn"));  // raw `r#fn` is an identifier
  EXPECT_TRUE(c.expect_ident()->is_raw());
  EXPECT_EQ(c.expect_ident()->text(), "name");
  EXPECT_TRUE(c.peek_lifetime());
  TokenStream lt;
  EXPECT_TRUE(c.expect_lifetime(lt).ok());
  EXPECT_EQ(tokens::to_string(lt), "'a");
  EXPECT_EQ(c.expect_ident().error().message, "expected identifier");
}

// Calls `f` once the frames below `from` (a frame address) take `bytes`.
// Frames, not arrays: AddressSanitizer may keep arrays off the stack.
template <class F>
[[gnu::noinline]] void at_depth(uintptr_t from, size_t bytes, F& f) {
  if (from - reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < bytes) {
    at_depth(from, bytes, f);
  } else {
    f();
  }
  asm volatile("" ::: "memory");  // no tail call: each level keeps its frame
}

TEST(SyntaxCursor, StackIsCountedFromTheRootCursor) {
  TokenStream s = stream({grp(Delimiter::Bracket, {id("x")})});
  const Cursor root(s);
  EXPECT_FALSE(root.too_deep());
  bool copy_deep = false, nested_deep = false, fresh_deep = true;
  auto probe = [&] {
    Cursor copy = root;
    copy_deep = copy.too_deep();
    Cursor nested = root;
    Cursor in = root;
    ASSERT_TRUE(nested.group(Delimiter::Bracket, in));
    nested_deep = in.too_deep();
    const Cursor fresh(s);
    fresh_deep = fresh.too_deep();
  };
  at_depth(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), stack_budget + stack_budget / 4,
           probe);
  EXPECT_TRUE(copy_deep);
  EXPECT_TRUE(nested_deep);  // a group's cursor counts from the same root
  EXPECT_FALSE(fresh_deep);  // a new root counts from where it stands
  EXPECT_EQ(root.error_too_deep().error().message, "nesting is too deep for this macro");
}

TEST(SyntaxCursor, DeeplyNestedInvisibleGroupsStayOpaque) {
  TokenStream s = stream({id("x")});
  for (int i = 0; i < 100000; ++i) s = stream({grp(Delimiter::None, {s[0]})});
  Cursor c(s);
  ASSERT_NE(c.peek(), nullptr);
  EXPECT_TRUE(c.peek()->is_group(Delimiter::None));
  c.next();
  EXPECT_TRUE(c.eof());
}

}  // namespace
}  // namespace morvel::syntax
