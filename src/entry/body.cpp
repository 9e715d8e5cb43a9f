// The body's statements: split at the top level and printed back. This is
// the part of the entry attributes that goes over every top-level tree of a
// function's block, so it is compiled with the token model's hot code (see
// src/hot-sources.txt); parsing the rest of the function is not.
#include "entry/item_fn.h"
#include "tokens/move.h"

namespace morvel::entry {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::TokenStream;
using tokens::TokenTree;

tokens::Vec<TokenStream> split_statements(const TokenStream& trees, size_t first) {
  tokens::Vec<TokenStream> statements;
  size_t i = first;
  while (i < trees.size()) {
    // Each run is sized before it is filled: a body has hundreds of runs,
    // and growing each one tree by tree would copy most trees twice.
    size_t end = i;
    while (end < trees.size() && !trees[end].is_punct(';')) ++end;
    const bool has_semi = end < trees.size();
    TokenStream run;
    run.reserve(end - i + (has_semi ? 1 : 0));
    for (; i < end; ++i) run.push(trees[i]);
    if (has_semi) {
      // A `;` directly before other punctuation arrives Joint; as the last
      // token of a run it stands alone.
      run.push(TokenTree::punct(';', Spacing::Alone, trees[end].span()));
      ++i;
    }
    statements.push_back(tokens::move(run));
  }
  return statements;
}

namespace {

// True when `block` came from the compiler and the runs hold exactly its
// contents: every tree the compiler's own (same origin and span), or a
// remade `;` equal to the one it replaces. Cheap next to sending the trees.
bool is_unchanged(const TokenTree& block, const Body& body) {
  if (block.origin() == tokens::no_origin || block.span() != body.brace.whole) return false;
  const TokenStream& contents = block.shape();
  size_t i = 0;
  for (const TokenStream& run : body.statements) {
    for (const TokenTree& t : run) {
      if (i == contents.size()) return false;
      const TokenTree& c = contents[i++];
      if (t.span() != c.span()) return false;
      if (t.origin() != tokens::no_origin) {
        if (t.origin() != c.origin()) return false;
      } else if (!t.is_punct(';') || !c.is_punct(';') || t.spacing() != c.spacing()) {
        return false;
      }
    }
  }
  return i == contents.size();
}

}  // namespace

void print(const Body& body, TokenStream& out) {
  if (body.block != nullptr && is_unchanged(*body.block, body)) {
    out.push(*body.block);
    return;
  }
  TokenStream contents;
  size_t count = 0;
  for (const TokenStream& s : body.statements) count += s.size();
  contents.reserve(count);
  for (const TokenStream& s : body.statements) contents.append(s);
  out.push(TokenTree::group(Delimiter::Brace, tokens::move(contents), body.brace.whole));
}

}  // namespace morvel::entry
