// Helpers for the entry tests: input streams whose every tree carries its own
// span, so a test can tell which input token an output token or an error
// points at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/numbered.h"
#include "support/text.h"
#include "tokens/tokens.h"

namespace morvel::entry_test {

using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

using testing::numbered;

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
      if (!t->is_group()) return std::string(to_string(*t));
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
