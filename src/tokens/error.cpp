/*
 * Builds errors over a run of tokens, keeps a failure's error on the heap, and spells an error out
 * as the tokens of a `compile_error!` call.
 */
#include "tokens/error.h"

#include "tokens/alloc.h"

namespace morvel::tokens {

Error Error::spanning(const TokenStream& tokens, Text message) {
  // Must come first, since an empty stream has no front or back tree to take a span from.
  if (tokens.empty()) return at(Span::call_site(), tokens::move(message));
  return Error{tokens::move(message), tokens.front().span(), tokens.back().span()};
}

// The Failure owns this heap copy until it is moved from; its destructor frees it through release.
Failure::Failure(Error error) : error_(heap_new<Error>(tokens::move(error))) {}

void Failure::release(Error* error) noexcept { heap_delete(error); }

MORVEL_RESULT_CALLED_MEMBERS(template, Unit);
MORVEL_RESULT_CALLED_MEMBERS(template, bool);
MORVEL_RESULT_CALLED_MEMBERS(template, TokenStream);

TokenStream to_compile_error(const Error& error) {
  // Seven path and punctuation trees plus one brace group.
  TokenStream out;
  out.reserve(8);
  const Span s = error.start;
  out.push(TokenTree::punct(':', Spacing::Joint, s));
  out.push(TokenTree::punct(':', Spacing::Alone, s));
  out.push(TokenTree::ident("core", s));
  out.push(TokenTree::punct(':', Spacing::Joint, s));
  out.push(TokenTree::punct(':', Spacing::Alone, s));
  out.push(TokenTree::ident("compile_error", s));
  out.push(TokenTree::punct('!', Spacing::Alone, s));
  TokenStream message;
  message.push(TokenTree::string_literal(error.message, error.end));
  out.push(TokenTree::group(Delimiter::Brace, tokens::move(message), error.end));
  return out;
}

}  // namespace morvel::tokens
