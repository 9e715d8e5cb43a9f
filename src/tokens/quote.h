// A small quasi-quoting builder that keeps code generators readable.
//
//   Quote q;
//   q.append(crate_path)
//    .code("::runtime::Builder::new_multi_thread()", start);
//
// `code` lexes a fixed snippet and gives every tree in it (groups and their
// contents alike) one span; punctuation keeps the spacing the lexer gives it,
// so "::" is a Joint ':' followed by an Alone ':'. The other calls add single
// trees or copies of streams.
#pragma once

#include "tokens/str.h"
#include "tokens/tokens.h"

namespace morvel::tokens {

class Quote {
 public:
  Quote& code(Str snippet, Span span);
  Quote& ident(Str text, Span span);
  Quote& punct(char ch, Span span, Spacing spacing = Spacing::Alone);
  // "::" as two puncts, Joint then Alone.
  Quote& path_sep(Span span);
  Quote& group(Delimiter delimiter, TokenStream inner, Span span);
  Quote& tree(TokenTree tree);
  Quote& append(const TokenStream& stream);
  Quote& append(TokenStream&& stream);

  TokenStream take() { return tokens::move(out_); }
  const TokenStream& stream() const { return out_; }

 private:
  TokenStream out_;
};

}  // namespace morvel::tokens
