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
