// The function an entry attribute is written on.
//
// Attributes, visibility and signature are syntax trees; the block is kept
// only as raw statement runs. The body is never parsed: it is split at its
// top-level `;` tokens, and nested groups are copied whole without being
// opened, so they go back to the compiler as the handles they came in as.
#pragma once

#include "syntax/attr.h"
#include "syntax/item.h"
#include "tokens/error.h"
#include "tokens/members.h"
#include "tokens/opt.h"
#include "tokens/tokens.h"
#include "tokens/vec.h"

namespace morvel::entry {

// The spans of the block's braces. The token model carries one span per
// group, which covers the whole block and stands for both delimiters.
struct BraceSpans {
  tokens::Span whole;
  tokens::Span open;
  tokens::Span close;
};

// A view of a function's block; lives no longer than its ItemFn.
struct Body {
  BraceSpans brace;
  const tokens::Vec<tokens::TokenStream>& statements;
  // The block as it came, if it came as a tree (see print).
  const tokens::TokenTree* block = nullptr;
};

// Appends the block: the statement runs inside one brace group that carries
// the span of the function's braces. When the runs are the compiler's block
// token for token, that is the block itself, and it goes back as the
// compiler's own group instead of tree by tree.
void print(const Body& body, tokens::TokenStream& out);

struct ItemFn {
  tokens::Vec<syntax::Attribute> outer_attributes;
  syntax::Visibility visibility;
  syntax::Signature signature;
  BraceSpans brace;
  tokens::Vec<syntax::Attribute> inner_attributes;
  // Top-level statement runs: none is empty, a top-level `;` only ends one,
  // and together they are the block's contents after its inner attributes.
  tokens::Vec<tokens::TokenStream> statements;
  // The block's tree as parsed, for printing it back whole.
  tokens::Opt<tokens::TokenTree> block;

  // `item` must hold exactly one function item and nothing after it.
  static tokens::Result<ItemFn> parse(const tokens::TokenStream& item);

  // The outer attributes, then the inner ones (still of inner style).
  tokens::Vec<const syntax::Attribute*> attrs() const;

  Body body() const;

  // The rewritten function: outer attributes, inner attributes written as
  // outer ones, `generated_attributes`, visibility, the signature as it is
  // now, and a block of the original braces' span holding `body_tokens` then
  // `final_block`.
  tokens::TokenStream into_tokens(tokens::TokenStream generated_attributes,
                                  tokens::TokenStream body_tokens,
                                  tokens::TokenStream final_block) &&;

  MORVEL_OUT_OF_LINE_MOVES(ItemFn);
};

// The statement runs of a block's contents, taken from `trees` starting at
// `first`. Only the top level is looked at.
tokens::Vec<tokens::TokenStream> split_statements(const tokens::TokenStream& trees, size_t first);

}  // namespace morvel::entry
