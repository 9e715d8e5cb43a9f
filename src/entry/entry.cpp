#include "entry/entry.h"

#include "tokens/error.h"

namespace morvel::entry {

// Placeholder until the entry machinery lands.
tokens::TokenStream main(tokens::TokenStream, tokens::TokenStream, bool) {
  return tokens::to_compile_error(tokens::Error::at(
      tokens::Span::call_site(), "#[morvel::main] is not built yet in this version of morvel-macros"));
}

tokens::TokenStream test(tokens::TokenStream, tokens::TokenStream, bool) {
  return tokens::to_compile_error(tokens::Error::at(
      tokens::Span::call_site(), "#[morvel::test] is not built yet in this version of morvel-macros"));
}

}  // namespace morvel::entry
