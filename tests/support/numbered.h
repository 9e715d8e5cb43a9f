// Input streams whose every tree carries its own span, so that a test can
// tell which input token an output token or an error points at.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/tokens.h"

namespace morvel::testing {

// Gives every tree, nested ones too, the span of its place in source order
// (a group before its contents), starting at `next`; `next` ends one past the
// last number given. With `dollar_groups`, `$` directly followed by a
// parenthesis group becomes one invisible group holding that group's
// contents, the way the compiler hands over a `macro_rules!` fragment. No
// recursion: fuzz inputs nest as deep as they like.
inline tokens::TokenStream numbered(const tokens::TokenStream& in, uint32_t& next,
                                    bool dollar_groups = false) {
  using tokens::Delimiter;
  struct Level {
    const tokens::TokenStream* source;
    size_t index;
    tokens::TokenStream out;
    Delimiter delimiter;
    tokens::Span span;
  };
  std::vector<Level> stack;
  stack.push_back({&in, 0, {}, Delimiter::None, tokens::Span{}});
  for (;;) {
    Level& top = stack.back();
    if (top.index == top.source->size()) {
      if (stack.size() == 1) return std::move(top.out);
      Level done = std::move(top);
      stack.pop_back();
      stack.back().out.push(
          tokens::TokenTree::group(done.delimiter, std::move(done.out), done.span));
      continue;
    }
    const tokens::TokenTree& t = (*top.source)[top.index++];
    if (dollar_groups && t.is_punct('$') && top.index < top.source->size() &&
        (*top.source)[top.index].is_group(Delimiter::Parenthesis)) {
      const tokens::TokenTree& g = (*top.source)[top.index++];
      stack.push_back({&g.stream(), 0, {}, Delimiter::None, tokens::Span{next++}});
      continue;
    }
    if (t.is_group()) {
      stack.push_back({&t.stream(), 0, {}, t.delimiter(), tokens::Span{next++}});
      continue;
    }
    tokens::TokenTree copy = t;
    copy.set_span(tokens::Span{next++});
    top.out.push(std::move(copy));
  }
}

// Lexes `source` and numbers its trees from `first` on (1 by default: the
// call site, 0, stays free); stores the next free number in `next`.
inline tokens::TokenStream numbered(std::string_view source, uint32_t first = 1,
                                    uint32_t* next = nullptr) {
  uint32_t id = first;
  tokens::TokenStream out = numbered(tokens::TokenStream::parse(source), id);
  if (next) *next = id;
  return out;
}

}  // namespace morvel::testing
