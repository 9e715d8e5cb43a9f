// The working token model: the core's own copy of the compiler's token trees.
//
// A TokenStream is a vector of TokenTrees. Groups share their contents through
// a reference-counted node, so copying a stream or a tree is cheap and never
// deep. A group that came from the compiler may not have been read yet: its
// contents are fetched from the host the first time `stream()` is called, and
// a group whose contents were never replaced goes back to the compiler as the
// handle it came in with (see codec.h). Nothing here recurses per nesting
// level, so million-deep inputs are built, printed and destroyed safely.
#pragma once

#include "tokens/libc.h"
#include "tokens/members.h"
#include "tokens/move.h"
#include "tokens/shared.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/vec.h"

namespace morvel::tokens {

// An opaque source location: an index into the per-call span table kept by the
// host binding. Index 0 is always the call site of the macro invocation.
struct Span {
  uint32_t id = 0;
  static constexpr Span call_site() { return Span{0}; }
  friend constexpr bool operator==(Span a, Span b) { return a.id == b.id; }
  friend constexpr bool operator!=(Span a, Span b) { return a.id != b.id; }
};

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// Marks a tree as created by the core rather than taken from the compiler.
inline constexpr uint32_t no_origin = ~uint32_t{0};

class TokenStream;
class TokenTree;
struct GroupNode;

// Supplies the contents of groups that arrived from the compiler unread.
// `spelled` false asks for the shape only: identifiers and literals come
// without their text (see TokenTree::is_spelled), which spares the host from
// writing them out for code that looks only at punctuation and delimiters.
// A source that cannot deliver answers an empty stream and keeps the failure
// for its owner to report (the frame turns it into the expansion's panic).
// A function pointer that the implementation passes in, not a virtual
// function: an abstract class would need the C++ runtime's pure-virtual
// handler, which the core does not link.
class HostSource {
 public:
  using Fetch = TokenStream (*)(const HostSource& self, uint32_t origin, bool spelled);
  explicit HostSource(Fetch fetch) : fetch_(fetch) {}
  HostSource(const HostSource&) = delete;
  HostSource& operator=(const HostSource&) = delete;

  // Defined after TokenStream, which must be complete for it.
  TokenStream fetch(uint32_t origin, bool spelled) const;

 protected:
  ~HostSource() = default;

 private:
  Fetch fetch_;
};

class TokenStream {
 public:
  // Out of line: streams are members of most of the core's records, and
  // the vector's copy and teardown would otherwise be compiled wherever one
  // of those is copied or dropped.
  MORVEL_OUT_OF_LINE_MEMBERS(TokenStream);

  // Lexes Rust source text that is known to lex: the core's own code
  // snippets. Every token gets `span` (the call site by default, as the
  // compiler does for tokens parsed from a string). Text that does not lex
  // is a fault of the core and aborts; text from elsewhere goes through
  // `lex` (tokens/lex.h), which reports why it does not lex.
  static TokenStream parse(Str source, Span span = Span::call_site());

  // Defined after TokenTree, which must be complete for them (clang
  // instantiates them where they are written).
  bool empty() const;
  size_t size() const;
  const TokenTree& operator[](size_t i) const;
  TokenTree& operator[](size_t i);
  auto begin() const { return trees_.begin(); }
  auto end() const { return trees_.end(); }
  const TokenTree& front() const;
  const TokenTree& back() const;

  void push(TokenTree tree);
  void append(const TokenStream& other);
  void append(TokenStream&& other);
  void reserve(size_t n);

  const Vec<TokenTree>& trees() const { return trees_; }
  Vec<TokenTree>& trees() { return trees_; }

 private:
  Vec<TokenTree> trees_;
};

class TokenTree {
 public:
  enum class Kind : uint8_t { Group, Ident, Punct, Literal };

  // The copy is out of line: it is written in many places and copies a
  // string, so a call costs little next to it. Moving and dropping a tree
  // stay inline, as they are where trees are made and torn down by the
  // thousand.
  TokenTree() = default;
  TokenTree(const TokenTree&);
  TokenTree(TokenTree&&) noexcept = default;
  TokenTree& operator=(const TokenTree&);
  TokenTree& operator=(TokenTree&&) noexcept = default;
  ~TokenTree() = default;

  static TokenTree ident(Str text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  // `text` is the literal's source form, e.g. "\"a\\n\"", "0x1f_u8", "'c'".
  static TokenTree literal(Str text, Span span);
  static TokenTree string_literal(Str value, Span span);
  static TokenTree usize_literal(uint64_t value, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
  // An identifier or literal whose text stayed with the host (a shape-only
  // fetch); `kind` is Ident or Literal.
  static TokenTree unspelled(Kind kind, Span span);
  // A group whose contents stay with the host until first read.
  static TokenTree host_group(Delimiter delimiter, Span span, uint32_t origin,
                              const HostSource* host);

  Kind kind() const { return kind_; }
  bool is_group() const { return kind_ == Kind::Group; }
  bool is_ident() const { return kind_ == Kind::Ident; }
  bool is_punct() const { return kind_ == Kind::Punct; }
  bool is_literal() const { return kind_ == Kind::Literal; }

  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  // Ident: the name without any `r#`; Literal: the source text. Empty for
  // puncts and groups. Reading the text or rawness of an unspelled tree is a
  // fault of the core and aborts.
  const Text& text() const {
    if (!spelled_) [[unlikely]] {
      unspelled_read();
    }
    return text_;
  }
  bool is_raw() const {
    if (!spelled_) [[unlikely]] {
      unspelled_read();
    }
    return raw_;
  }
  // False for an identifier or literal that came from a shape-only fetch.
  bool is_spelled() const { return spelled_; }
  // True for a non-raw identifier spelled `word`.
  bool is_ident(Str word) const;

  char ch() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  // A punct with other spacing is a new token: it no longer stands for the
  // compiler's original.
  void set_spacing(Spacing s) {
    if (s != spacing_) origin_ = no_origin;
    spacing_ = s;
  }
  bool is_punct(char c) const { return kind_ == Kind::Punct && ch_ == c; }

  Delimiter delimiter() const { return delimiter_; }
  bool is_group(Delimiter d) const { return kind_ == Kind::Group && delimiter_ == d; }
  // The group's contents, fetched from the host on first use.
  const TokenStream& stream() const;
  // The group's contents for code that looks only at kinds, punctuation,
  // delimiters, spans and origins: identifiers and literals may be unspelled.
  // The spelled contents serve when they were fetched already; a later
  // `stream()` fetches them spelled.
  const TokenStream& shape() const;
  // True when the contents are still with the host (never fetched).
  bool is_unread() const;

  // Index of this tree in the host's table, or `no_origin`. Set only by the
  // codec for trees that arrive from the compiler.
  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }

 private:
  Kind kind_ = Kind::Punct;
  bool raw_ = false;
  bool spelled_ = true;
  char ch_ = 0;
  Spacing spacing_ = Spacing::Alone;
  Delimiter delimiter_ = Delimiter::None;
  Span span_;
  uint32_t origin_ = no_origin;
  Text text_;
  Shared<GroupNode> group_;

  [[noreturn]] static void unspelled_read();
  friend struct GroupNode;
};

inline bool TokenStream::empty() const { return trees_.empty(); }
inline size_t TokenStream::size() const { return trees_.size(); }
inline const TokenTree& TokenStream::operator[](size_t i) const { return trees_[i]; }
inline TokenTree& TokenStream::operator[](size_t i) { return trees_[i]; }
inline const TokenTree& TokenStream::front() const { return trees_.front(); }
inline const TokenTree& TokenStream::back() const { return trees_.back(); }
inline void TokenStream::reserve(size_t n) { trees_.reserve(n); }
inline void TokenStream::push(TokenTree tree) { trees_.push_back(tokens::move(tree)); }

inline TokenStream HostSource::fetch(uint32_t origin, bool spelled) const {
  return fetch_(*this, origin, spelled);
}

// A group's shared contents. Destroying it unlinks nested groups onto a
// worklist first, so that dropping a deep tree does not recurse.
struct GroupNode {
  TokenStream stream;
  TokenStream shape;                 // from a shape-only fetch, while `stream` is not loaded
  const HostSource* host = nullptr;  // non-null while the spelled contents are unread
  uint32_t origin = no_origin;
  bool loaded = true;
  bool shape_loaded = false;

  GroupNode() = default;
  GroupNode(const GroupNode&) = delete;
  GroupNode& operator=(const GroupNode&) = delete;
  ~GroupNode();
};

// Compiled once, in tokens/instances.cpp.
MORVEL_VEC_CALLED_MEMBERS(extern template, TokenTree);
extern template Shared<GroupNode>::~Shared();

// Walks `stream` depth first without recursion (token trees nest as deep as
// the input does), in source order: `leaf(tree)` sees every identifier,
// punct and literal; `open(group)` sees a group before its contents and
// returns true to walk into them, after which `close(group)` sees it again;
// a group `open` returns false for is passed over, contents and close.
template <class Open, class Leaf, class Close>
void walk(const TokenStream& stream, Open&& open, Leaf&& leaf, Close&& close) {
  struct Level {
    const TokenStream* stream;
    size_t index;
    const TokenTree* group;
  };
  Vec<Level> stack{{&stream, 0, nullptr}};
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.index == top.stream->size()) {
      const TokenTree* group = top.group;
      stack.pop_back();
      if (group) close(*group);
      continue;
    }
    const TokenTree& t = (*top.stream)[top.index++];
    if (!t.is_group()) {
      leaf(t);
    } else if (open(t)) {
      stack.push_back({&t.stream(), 0, &t});
    }
  }
}

// Source-like text of a stream, for tests and messages. Single spaces between
// trees except after a Joint punct; groups in their delimiters.
// An invisible group is written as its contents alone, unless `invisible`
// gives the text to open it with (`$(` in the fuzz inputs) and `)` closes it.
Text to_string(const TokenStream& stream, Str invisible = {});
Text to_string(const TokenTree& tree);

// Quoting of a string value as a Rust string literal (with the escapes the
// compiler accepts), e.g. `a"b` becomes `"a\"b"`.
Text quote_string(Str value);

}  // namespace morvel::tokens
