// Input streams whose every tree carries its own span, so that a test can
// tell which input token an output token or an error points at.
#pragma once

#include <cstdint>
#include <string_view>

#include "tokens/tokens.h"

namespace morvel::testing {

// Gives every tree, nested ones too, the span of its place in source order
// (a group before its contents), starting at `next`; `next` ends one past the
// last number given.
inline tokens::TokenStream numbered(const tokens::TokenStream& in, uint32_t& next) {
  tokens::TokenStream out;
  for (const tokens::TokenTree& t : in) {
    const tokens::Span span{next++};
    if (t.is_group()) {
      tokens::TokenStream inner = numbered(t.stream(), next);
      out.push(tokens::TokenTree::group(t.delimiter(), std::move(inner), span));
    } else {
      tokens::TokenTree copy = t;
      copy.set_span(span);
      out.push(std::move(copy));
    }
  }
  return out;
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
