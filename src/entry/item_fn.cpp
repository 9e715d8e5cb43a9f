#include "entry/item_fn.h"

#include "syntax/cursor.h"
#include "tokens/move.h"

namespace morvel::entry {

using syntax::Attribute;
using syntax::AttrStyle;
using syntax::Cursor;
using tokens::Delimiter;
using tokens::Result;
using tokens::Spacing;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// Number of leading trees of `contents` that form `#![...]` attributes. Only
// top-level trees are looked at, so an invisible group that opens the body
// (a `macro_rules!` fragment) is not entered.
size_t inner_attribute_prefix(const TokenStream& contents) {
  size_t i = 0;
  while (i + 2 < contents.size() && contents[i].is_punct('#') && contents[i + 1].is_punct('!') &&
         contents[i + 2].is_group(Delimiter::Bracket)) {
    i += 3;
  }
  return i;
}

}  // namespace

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

Result<ItemFn> ItemFn::parse(const TokenStream& item) {
  Cursor c(item);
  ItemFn f;
  MORVEL_TRY(f.outer_attributes, syntax::parse_outer_attributes(c));
  MORVEL_TRY(f.visibility, syntax::parse_visibility(c));
  MORVEL_TRY(f.signature, syntax::parse_signature(c));

  // The block is taken as a tree rather than entered with a cursor: a cursor
  // would step into an invisible group at the start of the body.
  const TokenTree* block = c.peek();
  if (block == nullptr || !block->is_group(Delimiter::Brace)) {
    return c.error_expected("curly braces");
  }
  c.next();
  f.brace = BraceSpans{block->span(), block->span(), block->span()};
  f.block = *block;

  // Splitting looks at punctuation only, so the statements are fetched as
  // their shape: the compiler need not spell out every identifier and
  // literal of the body's top level for a macro that never reads them.
  const TokenStream& contents = block->shape();
  const size_t prefix = inner_attribute_prefix(contents);
  if (prefix > 0) {
    TokenStream attrs;
    attrs.reserve(prefix);
    for (size_t i = 0; i < prefix; ++i) attrs.push(contents[i]);
    MORVEL_TRY(f.inner_attributes, syntax::parse_all(attrs, syntax::parse_inner_attributes));
  }
  f.statements = split_statements(contents, prefix);

  MORVEL_CHECK(c.expect_eof());
  return f;
}

tokens::Vec<const Attribute*> ItemFn::attrs() const {
  tokens::Vec<const Attribute*> all;
  all.reserve(outer_attributes.size() + inner_attributes.size());
  for (const Attribute& a : outer_attributes) all.push_back(&a);
  for (const Attribute& a : inner_attributes) all.push_back(&a);
  return all;
}

Body ItemFn::body() const { return Body{brace, statements, block ? &*block : nullptr}; }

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

TokenStream ItemFn::into_tokens(TokenStream generated_attributes, TokenStream body_tokens,
                                TokenStream final_block) && {
  TokenStream out;
  for (const Attribute& a : outer_attributes) syntax::print(a, out);
  // The block's inner attributes move onto the function, where they apply
  // to the same item.
  for (Attribute& a : inner_attributes) {
    a.style = AttrStyle::Outer;
    // The `#` was joined to the `!` that is no longer printed.
    a.pound.set_spacing(Spacing::Alone);
    syntax::print(a, out);
  }
  out.append(tokens::move(generated_attributes));
  syntax::print(visibility, out);
  syntax::print(signature, out);
  body_tokens.append(tokens::move(final_block));
  out.push(TokenTree::group(Delimiter::Brace, tokens::move(body_tokens), brace.whole));
  return out;
}

MORVEL_DEFINE_OUT_OF_LINE_MOVES(ItemFn);

}  // namespace morvel::entry
