#include "select/select.h"

namespace morvel::select {

using syntax::Pat;

void clean_pattern(Pat& pat) {
  switch (pat.kind) {
    case Pat::Kind::Ident:
      pat.by_ref.reset();
      pat.mutability.reset();
      break;
    case Pat::Kind::Reference:
      pat.mutability.reset();
      break;
    case Pat::Kind::Or:
    case Pat::Kind::Slice:
    case Pat::Kind::Struct:
    case Pat::Kind::Tuple:
    case Pat::Kind::TupleStruct:
    case Pat::Kind::Typed:
    // A `$p:pat` fragment: the pattern inside is the one to clean.
    case Pat::Kind::Group:
      break;
    // `(ref x)` is left whole (only `(ref x,)`, a tuple, is cleaned). The
    // other kinds hold no bindings, or hold them as tokens (`m!(ref x)`).
    case Pat::Kind::Paren:
    case Pat::Kind::Box:
    case Pat::Kind::Const:
    case Pat::Kind::Lit:
    case Pat::Kind::Range:
    case Pat::Kind::Path:
    case Pat::Kind::Macro:
    case Pat::Kind::Rest:
    case Pat::Kind::Wild:
    case Pat::Kind::Verbatim:
      return;
  }
  for (Pat& sub : pat.elems) clean_pattern(sub);
}

tokens::TokenStream clean_pattern_macro(tokens::TokenStream input) {
  // The input stays as it came for every answer but a cleaned pattern: what
  // is not exactly one pattern (a top-level `A | B` included) is the
  // caller's to report, not ours.
  auto pat =
      syntax::parse_all(input, [](syntax::Cursor& c) { return syntax::parse_pat_single(c); });
  if (!pat) return input;
  clean_pattern(*pat);
  tokens::TokenStream out;
  syntax::print(*pat, out);
  return out;
}

}  // namespace morvel::select
