/*
 * Builds up one token stream: each call adds its trees at the end and returns the builder, so
 * chained calls read in output order.
 */
#include "tokens/quote.h"

#include "tokens/move.h"

namespace morvel::tokens {

Quote& Quote::code(Str snippet, Span span) {
  // `parse` aborts on text that does not lex, so a snippet must be fixed core code.
  out_.append(TokenStream::parse(snippet, span));
  return *this;
}

Quote& Quote::ident(Str text, Span span) {
  out_.push(TokenTree::ident(text, span));
  return *this;
}

Quote& Quote::punct(char ch, Span span, Spacing spacing) {
  out_.push(TokenTree::punct(ch, spacing, span));
  return *this;
}

Quote& Quote::path_sep(Span span) {
  // Were this one Alone, `to_string` would print ": :".
  out_.push(TokenTree::punct(':', Spacing::Joint, span));
  out_.push(TokenTree::punct(':', Spacing::Alone, span));
  return *this;
}

Quote& Quote::group(Delimiter delimiter, TokenStream inner, Span span) {
  out_.push(TokenTree::group(delimiter, tokens::move(inner), span));
  return *this;
}

Quote& Quote::tree(TokenTree tree) {
  out_.push(tokens::move(tree));
  return *this;
}

Quote& Quote::append(const TokenStream& stream) {
  out_.append(stream);
  return *this;
}

Quote& Quote::append(TokenStream&& stream) {
  // Into an empty stream this hands over the whole vector; otherwise the trees move one by one.
  out_.append(tokens::move(stream));
  return *this;
}

}  // namespace morvel::tokens
