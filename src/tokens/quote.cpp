#include "tokens/quote.h"

#include <utility>

namespace morvel::tokens {

TokenStream respan(const TokenStream& stream, Span span) {
  // Rebuilds bottom-up with an explicit stack; snippets are shallow, but the
  // function is general and must not recurse per level.
  struct Level {
    const TokenStream* source;
    size_t index;
    TokenStream built;
    Delimiter delimiter;
  };
  std::vector<Level> stack;
  stack.push_back({&stream, 0, {}, Delimiter::None});
  while (true) {
    Level& top = stack.back();
    if (top.index == top.source->size()) {
      if (stack.size() == 1) return std::move(top.built);
      TokenTree g = TokenTree::group(top.delimiter, std::move(top.built), span);
      stack.pop_back();
      stack.back().built.push(std::move(g));
      continue;
    }
    const TokenTree& t = (*top.source)[top.index++];
    if (t.is_group()) {
      stack.push_back({&t.stream(), 0, {}, t.delimiter()});
      continue;
    }
    TokenTree copy = t;
    copy.set_span(span);
    top.built.push(std::move(copy));
  }
}

Quote& Quote::code(std::string_view snippet, Span span) {
  out_.append(respan(TokenStream::parse(snippet), span));
  return *this;
}

Quote& Quote::ident(std::string_view text, Span span) {
  out_.push(TokenTree::ident(text, span));
  return *this;
}

Quote& Quote::punct(char ch, Span span, Spacing spacing) {
  out_.push(TokenTree::punct(ch, spacing, span));
  return *this;
}

Quote& Quote::path_sep(Span span) {
  out_.push(TokenTree::punct(':', Spacing::Joint, span));
  out_.push(TokenTree::punct(':', Spacing::Alone, span));
  return *this;
}

Quote& Quote::group(Delimiter delimiter, TokenStream inner, Span span) {
  out_.push(TokenTree::group(delimiter, std::move(inner), span));
  return *this;
}

Quote& Quote::tree(TokenTree tree) {
  out_.push(std::move(tree));
  return *this;
}

Quote& Quote::append(const TokenStream& stream) {
  out_.append(stream);
  return *this;
}

Quote& Quote::append(TokenStream&& stream) {
  out_.append(std::move(stream));
  return *this;
}

}  // namespace morvel::tokens
