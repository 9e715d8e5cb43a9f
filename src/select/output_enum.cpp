/*
 * Builds the declarations token by token, all with the call-site span. The tree count of the
 * input's first group fixes both the mask type and the list of names, and both error cases return
 * before any output is built. For two branches the result reads `pub(super) enum Out<_0, _1> {
 * _0(_0), _1(_1), Disabled, } pub(super) type Mask = u8;`.
 */
#include "select/select.h"
#include "tokens/error.h"
#include "tokens/text.h"

namespace morvel::select {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// The mask's type, or nullptr past 64 branches.
const char* mask_type(size_t branches) {
  // One bit per branch, in the narrowest type that fits: 8 branches still take u8, 9 need u16. No
  // branches also gives u8.
  if (branches <= 8) return "u8";
  if (branches <= 16) return "u16";
  if (branches <= 32) return "u32";
  if (branches <= 64) return "u64";
  return nullptr;
}

tokens::Error panic(const char* message) { return tokens::Error::at(Span::call_site(), message); }

TokenTree ident(tokens::Str text) { return TokenTree::ident(text, Span::call_site()); }
TokenTree punct(char ch) { return TokenTree::punct(ch, Spacing::Alone, Span::call_site()); }

TokenTree pub_super() {
  TokenStream inner;
  inner.push(ident("super"));
  return TokenTree::group(Delimiter::Parenthesis, tokens::move(inner), Span::call_site());
}

}  // namespace

tokens::Result<TokenStream> declare_output_enum(TokenStream input) {
  if (input.empty() || !input.front().is_group()) return panic("unexpected macro input");
  // Only top-level trees count, so a nested group is one branch whatever it holds.
  const size_t branches = input.front().stream().size();
  const char* mask = mask_type(branches);
  if (mask == nullptr) return panic("up to 64 branches supported");

  tokens::Vec<TokenTree> names;
  names.reserve(branches);
  for (size_t i = 0; i < branches; ++i) names.push_back(ident("_" + tokens::Text::decimal(i)));

  TokenStream out;
  out.push(ident("pub"));
  out.push(pub_super());
  out.push(ident("enum"));
  out.push(ident("Out"));
  out.push(punct('<'));
  for (size_t i = 0; i < branches; ++i) {
    if (i != 0) out.push(punct(','));
    out.push(names[i]);
  }
  out.push(punct('>'));

  TokenStream variants;
  for (const TokenTree& name : names) {
    variants.push(name);
    TokenStream field;
    // Variant `_0` holds a value of type parameter `_0`; Rust looks the two up separately, so the
    // shared name does not clash.
    field.push(name);
    variants.push(TokenTree::group(Delimiter::Parenthesis, tokens::move(field), Span::call_site()));
    variants.push(punct(','));
  }
  variants.push(ident("Disabled"));
  variants.push(punct(','));
  out.push(TokenTree::group(Delimiter::Brace, tokens::move(variants), Span::call_site()));

  out.push(ident("pub"));
  out.push(pub_super());
  out.push(ident("type"));
  out.push(ident("Mask"));
  out.push(punct('='));
  out.push(ident(mask));
  out.push(punct(';'));
  return out;
}

}  // namespace morvel::select
