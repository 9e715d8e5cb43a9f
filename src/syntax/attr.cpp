/*
 * Parses attributes and their argument lists from a cursor, and turns them back into tokens. The
 * `#`, `!` and bracket are recognised by look-ahead before anything is consumed, so the loop stops
 * with the cursor at the first token that does not fit. Bracket contents go through the same
 * parse_meta as the items of an argument list, while the bracket group itself is kept for
 * printing.
 */
#include "syntax/attr.h"

namespace morvel::syntax {

TokenStream Meta::tokens() const {
  // parse_meta fills at most one of the two forms, so this fixed order is the source order: the
  // path, then either the group or `=` and the value.
  TokenStream out = path.tokens;
  if (group) out.push(*group);
  if (eq) out.push(*eq);
  if (value) out.append(value->tokens);
  return out;
}

Result<Meta> parse_meta(Cursor& c) {
  Meta meta;
  MORVEL_TRY(meta.path, parse_attr_path(c));
  const TokenTree* t = c.peek();
  if (t && t->is_group() && !t->is_group(Delimiter::None)) {
    meta.kind = Meta::Kind::List;
    meta.group = c.next();
  } else if (c.peek_punct("=") && !c.peek_punct("==")) {
    // `a == b` does not come here: it stays a plain path with `==` unread, which the callers'
    // checks for a comma or the end then reject.
    meta.kind = Meta::Kind::NameValue;
    meta.eq = c.next();
    MORVEL_TRY(Expr value, parse_expr(c));
    meta.value = tokens::move(value);
  }
  return meta;
}

void print(const Meta& meta, TokenStream& out) { out.append(meta.tokens()); }

Result<tokens::Vec<Meta>> parse_meta_list(const TokenStream& args) {
  Cursor c(args);
  tokens::Vec<Meta> list;
  while (!c.eof()) {
    MORVEL_TRY(Meta meta, parse_meta(c));
    list.push_back(tokens::move(meta));
    if (c.eof()) break;
    MORVEL_CHECK(c.expect_punct(","));
  }
  return list;
}

TokenStream Attribute::tokens() const {
  TokenStream out;
  out.push(pound);
  if (style == AttrStyle::Inner) {
    // An attribute set to Inner without a written `!` gets one at the span of its `#`.
    out.push(bang ? *bang : TokenTree::punct('!', Spacing::Alone, pound.span()));
  }
  out.push(bracket);
  return out;
}

namespace {

// `#` (`!`) `[meta]`, the caller having checked the shape.
Result<Attribute> parse_attribute(Cursor& c, AttrStyle style) {
  Attribute attr;
  attr.style = style;
  attr.pound = c.next();
  if (style == AttrStyle::Inner) attr.bang = c.next();
  const TokenTree* bracket = nullptr;
  Cursor in = c;
  // Matches because parse_attributes has seen the bracket, so `bracket` is set; `c` moves past the
  // group while `in` reads its contents.
  c.group(Delimiter::Bracket, in, &bracket);
  attr.bracket = *bracket;
  MORVEL_TRY(attr.meta, parse_meta(in));
  MORVEL_CHECK(in.expect_eof());
  return attr;
}

Result<tokens::Vec<Attribute>> parse_attributes(Cursor& c, AttrStyle style) {
  tokens::Vec<Attribute> attrs;
  const size_t bracket_at = style == AttrStyle::Inner ? 2 : 1;
  while (c.peek_punct("#")) {
    if (style == AttrStyle::Inner) {
      const TokenTree* bang = c.peek_nth(1);
      if (!bang || !bang->is_punct('!')) break;
    }
    const TokenTree* bracket = c.peek_nth(bracket_at);
    if (!bracket || !bracket->is_group(Delimiter::Bracket)) break;
    MORVEL_TRY(Attribute attr, parse_attribute(c, style));
    attrs.push_back(tokens::move(attr));
  }
  return attrs;
}

}  // namespace

Result<tokens::Vec<Attribute>> parse_outer_attributes(Cursor& c) {
  return parse_attributes(c, AttrStyle::Outer);
}

Result<tokens::Vec<Attribute>> parse_inner_attributes(Cursor& c) {
  return parse_attributes(c, AttrStyle::Inner);
}

void print(const Attribute& attr, TokenStream& out) { out.append(attr.tokens()); }

MORVEL_DEFINE_OUT_OF_LINE_MOVES(Meta);

MORVEL_DEFINE_OUT_OF_LINE_MOVES(Attribute);

}  // namespace morvel::syntax

namespace morvel::tokens {
MORVEL_VEC_CALLED_MEMBERS(template, syntax::Attribute);
MORVEL_RESULT_CALLED_MEMBERS(template, Vec<syntax::Attribute>);
}  // namespace morvel::tokens
