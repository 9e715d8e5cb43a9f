#include "select/select.h"
#include "tokens/error.h"
#include "tokens/vec.h"

namespace morvel::select {

using syntax::Pat;

// With a worklist: a pattern nests as deep as the parser's stack budget
// allowed, and cleaning it should not need as much again.
void clean_pattern(Pat& root) {
  tokens::Vec<Pat*> pending{&root};
  while (!pending.empty()) {
    Pat& pat = *pending.back();
    pending.pop_back();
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
        continue;
    }
    for (Pat& sub : pat.elems) pending.push_back(&sub);
  }
}

namespace {

bool same_token(const tokens::TokenTree& a, const tokens::TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  switch (a.kind()) {
    case tokens::TokenTree::Kind::Group:
      return a.delimiter() == b.delimiter();
    case tokens::TokenTree::Kind::Ident:
      return a.text() == b.text() && a.is_raw() == b.is_raw();
    case tokens::TokenTree::Kind::Punct:
      return a.ch() == b.ch() && a.spacing() == b.spacing();
    case tokens::TokenTree::Kind::Literal:
      return a.text() == b.text();
  }
  return false;
}

bool is_marker(const tokens::TokenTree& t) { return t.is_ident("ref") || t.is_ident("mut"); }

// True when `out` is `in` with some `ref`/`mut` markers left out and every
// other tree as it came. The printer rebuilds the pattern from its nodes, and
// where the parser stepped into an invisible group that holds no whole
// pattern (`ref $x` with `$x` a pattern fragment, say), that group would be
// lost. Walks both trees side by side without recursion; groups the parse
// never opened are the same on both sides.
bool only_markers_removed(const tokens::TokenStream& in, const tokens::TokenStream& out) {
  struct Level {
    const tokens::TokenStream* in;
    size_t i;
    const tokens::TokenStream* out;
    size_t j;
  };
  tokens::Vec<Level> stack{{&in, 0, &out, 0}};
  while (!stack.empty()) {
    Level& l = stack.back();
    while (l.i < l.in->size() && is_marker((*l.in)[l.i]) &&
           !(l.j < l.out->size() && same_token((*l.in)[l.i], (*l.out)[l.j]))) {
      ++l.i;
    }
    if (l.i == l.in->size() || l.j == l.out->size()) {
      if (l.i != l.in->size() || l.j != l.out->size()) return false;
      stack.pop_back();
      continue;
    }
    const tokens::TokenTree& a = (*l.in)[l.i++];
    const tokens::TokenTree& b = (*l.out)[l.j++];
    if (!same_token(a, b)) return false;
    if (a.is_group() && !(a.is_unread() && b.is_unread())) {
      stack.push_back({&a.stream(), 0, &b.stream(), 0});
    }
  }
  return true;
}

}  // namespace

tokens::TokenStream clean_pattern_macro(tokens::TokenStream input) {
  // The input stays as it came for every answer but a cleaned pattern and
  // one too deep to parse: what is not exactly one pattern (a top-level
  // `A | B` included) is the caller's to report, not ours. A pattern too
  // deep for us is an error, since its `ref` and `mut` would stay and change
  // what the caller's `select!` binds.
  auto pat =
      syntax::parse_all(input, [](syntax::Cursor& c) { return syntax::parse_pat_single(c); });
  if (!pat) {
    if (syntax::is_too_deep(pat.error())) return tokens::to_compile_error(pat.error());
    return input;
  }
  clean_pattern(*pat);
  tokens::TokenStream out;
  syntax::print(*pat, out);
  if (!only_markers_removed(input, out)) return input;
  return out;
}

}  // namespace morvel::select
