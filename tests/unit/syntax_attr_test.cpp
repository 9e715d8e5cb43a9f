/*
 * Parses attributes and attribute argument lists from Rust text, then prints them back and
 * compares the result with the input. Comparing span ids as well as text shows that the printed
 * tokens carry the input's positions and do not merely look the same. The attribute parsers move a
 * cursor and leave it at the first token they do not take, while parse_meta_list is given a whole
 * stream. Failures are checked by message and by the token at which they start.
 */
#include <gtest/gtest.h>

#include "syntax/attr.h"
#include "syntax_fixture.h"

namespace morvel::syntax {
namespace {

using fixture::norm;
using fixture::numbered;
using fixture::rest_after;
using fixture::span_ids;
using fixture::text_at;

TEST(SyntaxAttr, OuterAttributesInEveryForm) {
  TokenStream s = numbered(
      "#[test] #[a::b(x, y)] #[doc = \" text\"] #[unsafe(no_mangle)] #[cfg_attr(x, allow(y))] "
      "#![inner] fn");
  Cursor c(s);
  auto attrs = parse_outer_attributes(c);
  ASSERT_TRUE(attrs.ok()) << attrs.error().message;
  ASSERT_EQ(attrs->size(), 5u);
  // An inner attribute ends the outer ones.
  EXPECT_TRUE(c.peek_punct("#"));

  using MK = Meta::Kind;
  const MK kinds[] = {MK::Path, MK::List, MK::NameValue, MK::List, MK::List};
  const char* paths[] = {"test", "a :: b", "doc", "unsafe", "cfg_attr"};
  TokenStream printed;
  for (size_t i = 0; i < attrs->size(); ++i) {
    const Attribute& a = (*attrs)[i];
    EXPECT_EQ(a.style, AttrStyle::Outer);
    EXPECT_EQ(a.meta.kind, kinds[i]) << i;
    EXPECT_EQ(tokens::to_string(a.meta.path.tokens), paths[i]);
    print(a, printed);
  }
  ASSERT_TRUE((*attrs)[2].meta.value.has_value());
  const Lit* doc = (*attrs)[2].meta.value->as_lit();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->value, " text");
  EXPECT_EQ(tokens::to_string((*attrs)[1].meta.tokens()), norm("a::b(x, y)"));

  // Printing gives back every token with its span.
  TokenStream before;
  // Each of the five outer attributes is two trees, `#` and a bracket group, so the first ten
  // trees are what was parsed. `#![inner]` starts at index 10.
  for (size_t i = 0; i < 10; ++i) before.push(s[i]);
  EXPECT_EQ(span_ids(printed), span_ids(before));
}

TEST(SyntaxAttr, InnerAttributesPrintAsOuterOnceRestyled) {
  TokenStream s = numbered("#![allow(clippy::expect_used)] #![c] #[outer] let");
  Cursor c(s);
  auto attrs = parse_inner_attributes(c);
  ASSERT_TRUE(attrs.ok());
  ASSERT_EQ(attrs->size(), 2u);
  // An outer attribute in front means that nothing is consumed, and the whole input remains.
  EXPECT_EQ(rest_after("#[outer] let", [](Cursor& c) { return parse_inner_attributes(c); }),
            norm("#[outer] let"));
  Attribute a = (*attrs)[0];
  EXPECT_EQ(a.style, AttrStyle::Inner);
  EXPECT_EQ(tokens::to_string(a.tokens()), norm("#![allow(clippy::expect_used)]"));
  a.style = AttrStyle::Outer;
  TokenStream out;
  print(a, out);
  ASSERT_EQ(out.size(), 2u);  // `#` and the brackets, no `!`
  EXPECT_TRUE(out[0].is_punct('#'));
  EXPECT_TRUE(out[1].is_group(Delimiter::Bracket));
  EXPECT_EQ(out[0].span(), s[0].span());
  // The input is `#`, `!`, brackets, so the brackets' span comes from index 2 although they are
  // printed at index 1.
  EXPECT_EQ(out[1].span(), s[2].span());
}

TEST(SyntaxAttr, RejectsMalformedContents) {
  TokenStream s = numbered("#[a b] fn");
  Cursor c(s);
  auto r = parse_outer_attributes(c);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unexpected token");
  // `a` is a complete path, so the error points at the token after it.
  EXPECT_EQ(text_at(s, r.error().start), "b");
}

TEST(SyntaxAttr, ArgumentLists) {
  struct Case {
    const char* text;
    size_t items;
  };
  const Case cases[] = {
      {"", 0},
      {"flavor = \"multi_thread\", worker_threads = 2", 2},
      {"a, b(c), d = 1,", 3},
      {"crate = \"other\", type = 1, async", 3},
      {"a = f(1, 2), b", 2},  // the value ends at the top-level comma
      {"a::b = -1", 1},
  };
  for (const Case& k : cases) {
    TokenStream s = numbered(k.text);
    auto list = parse_meta_list(s);
    ASSERT_TRUE(list.ok()) << k.text << ": " << list.error().message;
    EXPECT_EQ(list->size(), k.items) << k.text;
    TokenStream out;
    for (size_t i = 0; i < list->size(); ++i) print((*list)[i], out);
    // Everything but the commas comes back.
    TokenStream without_commas;
    for (const TokenTree& t : s) {
      // This drops top-level commas; the one inside `f(1, 2)` is part of a group and must be
      // printed back.
      if (!t.is_punct(',')) without_commas.push(t);
    }
    EXPECT_EQ(span_ids(out), span_ids(without_commas)) << k.text;
  }
  TokenStream two = numbered("crate = \"x\", a = 1");
  auto list = parse_meta_list(two);
  ASSERT_TRUE(list.ok());
  // `crate` is a keyword, yet it is accepted as a key and can be read as a plain identifier.
  const TokenTree* key = (*list)[0].path.get_ident();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->text(), "crate");
  EXPECT_EQ((*list)[1].value->as_lit()->value, "1");

  struct Bad {
    const char* text;
    const char* message;
    const char* at;
  };
  // An item must begin after a comma, so the second comma in `a,, b` is the error. In `a::` the
  // path ends at `a`, and the error is at a colon rather than at the end of input.
  const Bad bad[] = {
      {"a b", "expected `,`", "b"},
      {"= 1", "expected identifier", "="},
      {"a,, b", "expected identifier", ","},
      {"a::", "expected `,`", ":"},
  };
  for (const Bad& k : bad) {
    TokenStream s = numbered(k.text);
    auto r = parse_meta_list(s);
    ASSERT_FALSE(r.ok()) << k.text;
    EXPECT_EQ(r.error().message, k.message) << k.text;
    EXPECT_EQ(text_at(s, r.error().start), k.at) << k.text;
  }
}

}  // namespace
}  // namespace morvel::syntax
