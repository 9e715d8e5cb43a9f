#include "tokens/tokens.h"

#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {

void TokenStream::append(const TokenStream& other) {
  trees_.append(other.trees_.begin(), other.trees_.end());
}

void TokenStream::append(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = tokens::move(other.trees_);
    return;
  }
  // push_back() grows the vector geometrically; reserving the exact size here
  // would reallocate on every append and make a long run of appends
  // quadratic.
  for (TokenTree& t : other.trees_) trees_.push_back(tokens::move(t));
  other.trees_.clear();
}

MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(TokenStream);

TokenTree::TokenTree(const TokenTree&) = default;
TokenTree& TokenTree::operator=(const TokenTree&) = default;

TokenTree TokenTree::ident(Str text, Span span, bool raw) {
  TokenTree t;
  t.kind_ = Kind::Ident;
  t.text_ = Text(text);
  t.raw_ = raw;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = Kind::Punct;
  t.ch_ = ch;
  t.spacing_ = spacing;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::literal(Str text, Span span) {
  TokenTree t;
  t.kind_ = Kind::Literal;
  t.text_ = Text(text);
  t.span_ = span;
  return t;
}

TokenTree TokenTree::string_literal(Str value, Span span) {
  return literal(quote_string(value), span);
}

TokenTree TokenTree::usize_literal(uint64_t value, Span span) {
  return literal(Text::decimal(value) + "usize", span);
}

TokenTree TokenTree::unspelled(Kind kind, Span span) {
  TokenTree t;
  t.kind_ = kind;
  t.spelled_ = false;
  t.span_ = span;
  return t;
}

// The core read the text of a token it had fetched without it: no input
// leads here, only a fault of the core's own code, which the tests catch.
void TokenTree::unspelled_read() { tokens::abort(); }

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  TokenTree t;
  t.kind_ = Kind::Group;
  t.delimiter_ = delimiter;
  t.span_ = span;
  t.group_ = Shared<GroupNode>::make();
  t.group_->stream = tokens::move(stream);
  return t;
}

TokenTree TokenTree::host_group(Delimiter delimiter, Span span, uint32_t origin,
                                const HostSource* host) {
  TokenTree t;
  t.kind_ = Kind::Group;
  t.delimiter_ = delimiter;
  t.span_ = span;
  t.origin_ = origin;
  t.group_ = Shared<GroupNode>::make();
  t.group_->host = host;
  t.group_->origin = origin;
  t.group_->loaded = host == nullptr;
  return t;
}

const TokenStream& TokenTree::stream() const {
  static_assert(sizeof(Span) == 4);
  GroupNode& node = *group_;
  if (!node.loaded) {
    node.loaded = true;
    node.stream = node.host->fetch(node.origin, true);
    node.host = nullptr;
  }
  return node.stream;
}

const TokenStream& TokenTree::shape() const {
  GroupNode& node = *group_;
  if (node.loaded) return node.stream;
  if (!node.shape_loaded) {
    node.shape_loaded = true;
    node.shape = node.host->fetch(node.origin, false);
  }
  return node.shape;
}

bool TokenTree::is_ident(Str word) const {
  return kind_ == Kind::Ident && !is_raw() && text_ == word;
}

bool TokenTree::is_unread() const { return group_ && !group_->loaded && !group_->shape_loaded; }

GroupNode::~GroupNode() {
  // Unlink nested groups that only this node holds and release them from a
  // worklist, so that a deep tree is torn down without deep recursion.
  Vec<Shared<GroupNode>> work;
  auto collect = [&work](TokenStream& s) {
    for (auto& t : s.trees()) {
      if (t.group_) work.push_back(tokens::move(t.group_));
    }
  };
  collect(stream);
  collect(shape);
  while (!work.empty()) {
    Shared<GroupNode> node = tokens::move(work.back());
    work.pop_back();
    if (node.unique()) {
      collect(node->stream);
      collect(node->shape);
    }
  }
}

}  // namespace morvel::tokens
