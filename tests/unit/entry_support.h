// Helpers for the entry tests: input streams whose every tree carries its own
// span, so a test can tell which input token an output token or an error
// points at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tokens/tokens.h"

namespace morvel::entry_test {

using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Lexes `source` and numbers its trees in source order (a group before its
// contents), starting at `first`; returns the next free number in `next`.
inline TokenStream numbered(std::string_view source, uint32_t first = 1, uint32_t* next = nullptr) {
  struct Walk {
    uint32_t id;
    TokenStream run(const TokenStream& in) {
      TokenStream out;
      for (const TokenTree& t : in) {
        const Span span{id++};
        if (t.is_group()) {
          TokenStream inner = run(t.stream());
          out.push(TokenTree::group(t.delimiter(), std::move(inner), span));
        } else {
          TokenTree copy = t;
          copy.set_span(span);
          out.push(std::move(copy));
        }
      }
      return out;
    }
  } walk{first};
  TokenStream out = walk.run(TokenStream::parse(source));
  if (next) *next = walk.id;
  return out;
}

// Every tree in source order, a group before its contents.
inline void flatten(const TokenStream& s, std::vector<const TokenTree*>& out) {
  for (const TokenTree& t : s) {
    out.push_back(&t);
    if (t.is_group()) flatten(t.stream(), out);
  }
}

// The text of the tree of `streams` that carries `span` ("<call site>" for
// the call site), for naming where an error points.
inline std::string token_at(Span span, std::initializer_list<const TokenStream*> streams) {
  if (span == Span::call_site()) return "<call site>";
  for (const TokenStream* s : streams) {
    std::vector<const TokenTree*> all;
    flatten(*s, all);
    for (const TokenTree* t : all) {
      if (t->span() != span) continue;
      if (!t->is_group()) return to_string(*t);
      switch (t->delimiter()) {
        case tokens::Delimiter::Parenthesis:
          return "(...)";
        case tokens::Delimiter::Bracket:
          return "[...]";
        case tokens::Delimiter::Brace:
          return "{...}";
        case tokens::Delimiter::None:
          return "<group>";
      }
    }
  }
  return "<unknown span " + std::to_string(span.id) + ">";
}

}  // namespace morvel::entry_test
