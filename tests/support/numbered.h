// Input streams whose every tree carries its own span, so that a test can
// tell which input token an output token or an error points at; and the
// lookups that tell it: the trees in order, the tree that carries a span.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/lex.h"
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

// An input built from source text, as the fuzzers and the command-line
// expander take theirs: lexed, every tree numbered from `next` on, `$( ... )`
// an invisible group; or the lexer's error when the text does not lex.
inline tokens::Result<tokens::TokenStream> input_from_text(std::string_view text, uint32_t& next) {
  tokens::Result<tokens::TokenStream> lexed = tokens::lex(text);
  if (!lexed) return lexed;
  return numbered(*lexed, next, /*dollar_groups=*/true);
}

// Every tree of `stream`, nested ones too, in source order (a group before
// its contents).
inline std::vector<const tokens::TokenTree*> trees_in_order(const tokens::TokenStream& stream) {
  std::vector<const tokens::TokenTree*> out;
  tokens::walk(
      stream,
      [&](const tokens::TokenTree& group) {
        out.push_back(&group);
        return true;
      },
      [&](const tokens::TokenTree& t) { out.push_back(&t); }, [](const tokens::TokenTree&) {});
  return out;
}

// The span numbers of `trees_in_order(stream)`.
inline std::vector<uint32_t> span_ids(const tokens::TokenStream& stream) {
  std::vector<uint32_t> out;
  for (const tokens::TokenTree* t : trees_in_order(stream)) out.push_back(t->span().id);
  return out;
}

// The first tree of `streams` that carries `span`, or none.
inline const tokens::TokenTree* tree_with_span(
    tokens::Span span, std::initializer_list<const tokens::TokenStream*> streams) {
  for (const tokens::TokenStream* s : streams) {
    for (const tokens::TokenTree* t : trees_in_order(*s)) {
      if (t->span() == span) return t;
    }
  }
  return nullptr;
}

// Names where an error points: the text of the tree of `streams` that carries
// `span`, a group as its delimiters around `...`; "<call site>" for the call
// site.
inline std::string token_at(tokens::Span span,
                            std::initializer_list<const tokens::TokenStream*> streams) {
  if (span == tokens::Span::call_site()) return "<call site>";
  const tokens::TokenTree* t = tree_with_span(span, streams);
  if (!t) return "<unknown span " + std::to_string(span.id) + ">";
  if (!t->is_group()) return std::string(to_string(*t));
  switch (t->delimiter()) {
    case tokens::Delimiter::Parenthesis:
      return "(...)";
    case tokens::Delimiter::Bracket:
      return "[...]";
    case tokens::Delimiter::Brace:
      return "{...}";
    case tokens::Delimiter::None:
      break;
  }
  return "<group>";
}

}  // namespace morvel::testing
