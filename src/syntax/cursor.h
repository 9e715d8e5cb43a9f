// A cheap, copyable position in a token stream, and the parse helpers built
// on it.
//
// Every group's contents are their own array (a TokenStream), so skipping a
// group is one step. Invisible (None-delimited) groups, which the compiler
// wraps around every fragment that `macro_rules!` captured, are stepped into
// transparently wherever a token or a delimited group is expected, and
// stepped out of at their end. Copying a Cursor is a look-ahead: parse on the
// copy, and assign it back to commit.
//
// The streams a cursor walks must outlive it. Parse functions take a
// `Cursor&`, advance it past what they consumed on success, and return the
// first error otherwise (the cursor is then unspecified).
#pragma once

#include "tokens/error.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/tokens.h"

namespace morvel::syntax {

using tokens::Delimiter;
using tokens::Error;
using tokens::Result;
using tokens::Spacing;
using tokens::Span;
using tokens::Status;
using tokens::TokenStream;
using tokens::TokenTree;

// Nesting deeper than this (groups inside groups, or nested syntax) is
// refused with one error at the place instead of exhausting the stack.
inline constexpr int max_depth = 256;

struct Frame;

class Cursor {
 public:
  // At the start of `stream`, whose end is the end of the scope.
  explicit Cursor(const TokenStream& stream);
  // The same, with `scope` as the span reported at the end of the scope.
  Cursor(const TokenStream& stream, Span scope);

  // True at the end of the scope (after leaving any invisible groups that end
  // here).
  bool eof() const;
  // The next tree, stepping into invisible groups first; nullptr at eof.
  const TokenTree* peek() const;
  // The tree `n` places ahead (0 = peek()), or nullptr.
  const TokenTree* peek_nth(size_t n) const;
  // The next tree as it stands, without entering an invisible group.
  const TokenTree* peek_tree() const;
  // Consumes and returns peek() / peek_tree(). Precondition: not eof.
  const TokenTree& next();
  const TokenTree& next_tree();

  // Span of the next token, or of the end of the scope (the closing
  // delimiter's span, or the call site at the top level).
  Span span() const;
  // The span of the last tree consumed, or span() when none was.
  Span prev_span() const;

  // The contents of the next group if it has the delimiter; advances past it.
  // Returns false (cursor unchanged) otherwise. Asking for Delimiter::None
  // takes the next invisible group itself instead of stepping into it.
  bool group(Delimiter delimiter, Cursor& inside, const TokenTree** tree = nullptr);
  // group(), or the located "expected {what}" error.
  Result<Cursor> expect_group(Delimiter delimiter, tokens::Str what,
                              const TokenTree** tree = nullptr);

  // The trees between this position and `end`, a later position of a copy
  // of this cursor: the tokens a parse consumed. An invisible group that
  // lies wholly in the range is kept as the group, so `$e:expr` captures
  // keep their grouping when a node prints them back.
  TokenStream tokens_until(const Cursor& end) const;

  // Current nesting depth (used for the depth limit).
  int depth() const;

  // Errors in the compiler's manner at the next token: "expected {what}", or
  // "unexpected end of input, expected {what}" at eof.
  Error error_expected(tokens::Str what) const;
  // "unexpected token" at the next token (the check that a parse consumed
  // everything).
  Error error_unexpected() const;
  // Succeeds only at eof, else error_unexpected().
  Status expect_eof() const;

  // Punctuation and keyword helpers. `op` is one or more punct characters,
  // e.g. "::", "->", "=": they must be Joint up to the last one. The last
  // one may be followed by more punctuation, so `>` matches the start of
  // `>>` (which closes two generic lists); test longer operators first.
  bool peek_punct(tokens::Str op) const;
  bool eat_punct(tokens::Str op, TokenStream* out = nullptr);
  Result<TokenStream> expect_punct(tokens::Str op);
  bool peek_keyword(tokens::Str word) const;
  bool eat_keyword(tokens::Str word, TokenStream* out = nullptr);
  // The keyword `word`, appended to `out` when given, or "expected `word`".
  Status expect_keyword(tokens::Str word, TokenStream* out = nullptr);
  // `'` (Joint) followed by an identifier.
  bool peek_lifetime() const;
  // Consumes a lifetime (two trees) into `out`, or "expected lifetime".
  Status expect_lifetime(TokenStream& out);
  // An identifier that is not a keyword (raw identifiers are fine), or
  // "expected identifier".
  Result<TokenTree> expect_ident();

 private:
  friend class Nest;

  // Steps into invisible groups at the position and out of those that end.
  void settle();
  // Number of frames at their start (the invisible groups that begin here).
  size_t frames_at_start() const;
  // Leaves the `n` innermost frames, as if their outermost group had been
  // consumed whole, and returns that group.
  const TokenTree& skip_frames(size_t n);
  // True when this cursor stands inside the invisible group `group`.
  bool is_inside(const TokenTree* group) const;

  const TokenTree* ptr_ = nullptr;
  const TokenTree* end_ = nullptr;
  const TokenTree* prev_ = nullptr;
  Span scope_ = Span::call_site();
  int depth_ = 0;
  // Invisible groups entered transparently, innermost first. The chain is
  // immutable and shared by copies, so a copy is a few words and a count.
  tokens::Shared<const Frame> frame_;
};

// Counts one level of nested syntax for as long as it lives. A parse
// function that can recurse opens with
//   Nest nest(c);
//   if (nest.too_deep()) return nest.error();
class Nest {
 public:
  explicit Nest(Cursor& c) : c_(c), saved_(c.depth_) { ++c.depth_; }
  ~Nest() { c_.depth_ = saved_; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool too_deep() const { return saved_ >= max_depth; }
  // "nesting is too deep for this macro" at the cursor.
  Error error() const;

 private:
  Cursor& c_;
  int saved_;
};

// An invisible group (a captured fragment) is next.
inline bool peek_none_group(const Cursor& c) {
  const TokenTree* t = c.peek_tree();
  return t && t->is_group(Delimiter::None);
}

// `:` that is not part of `::`.
inline bool peek_colon(const Cursor& c) { return c.peek_punct(":") && !c.peek_punct("::"); }

// Strict and reserved keywords of the 2021 edition and later, which are not
// identifiers unless written raw.
bool is_keyword(tokens::Str word);

// Parses the whole stream with `parse`, then requires eof.
template <class F>
auto parse_all(const TokenStream& stream, F parse) -> decltype(parse(tokens::declval<Cursor&>())) {
  Cursor c(stream);
  auto r = parse(c);
  if (!r) return r;
  if (auto s = c.expect_eof(); !s) return tokens::move(s).failure();
  return r;
}

}  // namespace morvel::syntax
