#include "select/select.h"

#include "tokens/error.h"

namespace morvel::select {

// Placeholder until the pattern cleaner lands.
tokens::TokenStream clean_pattern_macro(tokens::TokenStream) {
  return tokens::to_compile_error(tokens::Error::at(
      tokens::Span::call_site(), "select_priv_clean_pattern is not built yet in this version of morvel-macros"));
}

}  // namespace morvel::select
