// Helpers for the syntax tests: snippets lexed with one distinct span per
// tree, so that round trips and error locations can be checked exactly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/numbered.h"
#include "support/text.h"
#include "syntax/cursor.h"
#include "tokens/tokens.h"

namespace morvel::syntax::fixture {

using tokens::TokenStream;
using tokens::TokenTree;

using testing::numbered;

using testing::span_ids;

// The source text of the tree that carries `span` ("<end>" for the call
// site), to name where an error points.
inline std::string text_at(const TokenStream& s, Span span) {
  if (span == Span::call_site()) return "<end>";
  const TokenTree* t = testing::tree_with_span(span, {&s});
  return t ? std::string(tokens::to_string(*t)) : "";
}

// Parses all of `text` with `parse` and checks that printing the node with
// `print_node` gives back every token with its span.
template <class Parse, class Print>
void expect_round_trip(std::string_view text, Parse parse, Print print_node) {
  TokenStream s = numbered(text);
  auto r = parse_all(s, parse);
  if (!r.ok()) {
    ADD_FAILURE() << text << ": " << r.error().message << " at " << text_at(s, r.error().start);
    return;
  }
  TokenStream out;
  print_node(*r, out);
  EXPECT_EQ(tokens::to_string(out), tokens::to_string(s)) << text;
  EXPECT_EQ(span_ids(out), span_ids(s)) << text;
}

// `text` as to_string prints it once lexed, for comparisons that should not
// depend on its spacing rules.
inline std::string norm(std::string_view text) {
  return std::string(tokens::to_string(TokenStream::parse(text)));
}

struct Rejection {
  std::string message;
  std::string at;  // the text of the token the error starts at
};

template <class Parse>
Rejection rejection(std::string_view text, Parse parse) {
  TokenStream s = numbered(text);
  auto r = parse_all(s, parse);
  if (r.ok()) return {"(accepted)", ""};
  return {std::string(r.error().message), text_at(s, r.error().start)};
}

// What is left after `parse` took what it wanted from the start of `text`.
template <class Parse>
std::string rest_after(std::string_view text, Parse parse) {
  TokenStream s = numbered(text);
  Cursor c(s);
  auto r = parse(c);
  if (!r.ok()) return std::string("(error: " + r.error().message + ")");
  Cursor end = c;
  while (!end.eof()) end.next_tree();
  return std::string(tokens::to_string(c.tokens_until(end)));
}

}  // namespace morvel::syntax::fixture
