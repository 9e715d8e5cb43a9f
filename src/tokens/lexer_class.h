// The lexer's class, private to its two files: lexer.cpp reads the text
// (the dispatch, comments, delimiters, punctuation, identifiers and
// lifetimes), lex_literal.cpp the literals (quoted literals and their
// escapes, numbers). See lexer.cpp for the rules they follow.
#pragma once

#include "tokens/chars.h"
#include "tokens/error.h"
#include "tokens/libc.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/tokens.h"
#include "tokens/vec.h"

namespace morvel::tokens::lexing {

// Returned for positions past the end; matches no character class.
constexpr uint32_t eof = 0xFFFFFFFF;

bool is_id_start(uint32_t c);
bool is_id_continue(uint32_t c);

// A character as the compiler's messages show it: printable ASCII as itself,
// anything else escaped.
Text describe(uint32_t c);

// The body of a quoted literal and what it may hold.
enum class Quoted { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

inline bool is_byte_kind(Quoted q) { return q == Quoted::Byte || q == Quoted::ByteStr; }

class Lexer {
 public:
  Lexer(Str source, Span span);
  Result<TokenStream> run();

 private:
  struct Open {
    Delimiter delimiter;
    TokenStream trees;
  };

  Text normalized_;
  Str src_;
  size_t n_ = 0;
  size_t pos_ = 0;
  Span span_;
  // The groups being built, innermost last; the first entry is the top level.
  Vec<Open> open_;
  // The message of the first failure.
  bool failed_ = false;
  Text error_;

  void fail(Text message) {
    if (failed_) return;
    failed_ = true;
    error_ = tokens::move(message);
  }

  // --- reading ---

  unsigned char byte(size_t i) const { return i < n_ ? static_cast<unsigned char>(src_[i]) : 0; }

  // The code point starting at byte i (always a character boundary).
  uint32_t at(size_t i) const { return i < n_ ? decode_utf8(src_, i) : eof; }

  // The position of the character after the one at i.
  size_t next(size_t i) const {
    return i < n_ ? i + utf8_len(static_cast<unsigned char>(src_[i])) : n_;
  }

  // The position of the line break at or after i, or the end.
  size_t line_end(size_t i) const {
    const size_t at = src_.find('\n', i);
    return at < n_ ? at : n_;
  }

  size_t skip_id_continue(size_t i) const {
    while (i < n_ && is_id_continue(at(i))) i = next(i);
    return i;
  }

  Str slice(size_t from, size_t to) const { return src_.substr(from, to - from); }

  // --- output ---

  void emit(TokenTree tree) { open_.back().trees.push(tokens::move(tree)); }
  void emit_literal(size_t start) { emit(TokenTree::literal(slice(start, pos_), span_)); }

  // --- dispatch ---

  void step();

  // A `#!` first line is a shebang unless it opens an inner attribute `#![`.
  void skip_shebang();

  // --- comments ---

  bool line_comment_is_doc(size_t i) const {
    return byte(i + 2) == '!' || (byte(i + 2) == '/' && byte(i + 3) != '/');
  }

  bool block_comment_is_doc(size_t i) const {
    return byte(i + 2) == '!' || (byte(i + 2) == '*' && byte(i + 3) != '*' && byte(i + 3) != '/');
  }

  // The end of the (nested) block comment at i, and whether it was closed.
  struct CommentEnd {
    size_t end;
    bool closed;
  };
  CommentEnd block_comment_end(size_t i) const;

  void line_comment();
  void block_comment();
  void doc_attribute(Str text, bool inner);

  // --- delimiters, punctuation, identifiers ---

  void open(Delimiter d);
  void close(Delimiter d, const char* text);

  // Joint when the next character directly follows and is punctuation itself
  // (a comment in between counts as a space).
  void punct();
  void identifier();
  void raw_identifier();

  // --- lifetimes and character literals ---

  void lifetime_or_char();

  // --- quoted literals ---

  // Scans a `'...'` body from pos_ the way the compiler does, which decides
  // where an unterminated one stops; true when the closing quote was found.
  bool scan_single_quoted();

  // Scans a `"..."` body from pos_; true when the closing quote was found.
  bool scan_double_quoted();

  // A character, byte, string, byte string or C string literal: `start` is
  // its first byte (prefix included), `body` the byte after the opening quote.
  void quoted_literal(size_t start, size_t body, Quoted kind);

  // A raw string of any kind: `start` is its first byte, `hashes` the byte
  // after the `r`.
  void raw_literal(size_t start, size_t hashes, Quoted kind);

  // The suffix glued to a literal: any identifier but `_`.
  void suffix();

  // A failed escape: its value means nothing.
  uint32_t fail_escape(Text message) {
    fail(tokens::move(message));
    return 0;
  }

  // Checks one escape in `s` at i (just after the backslash), moving i past
  // it. Returns the value it denotes (a code point, or a byte in byte kinds).
  uint32_t check_escape(Str s, size_t& i, Quoted kind);

  // `\u{...}`, with i just after the `u`.
  uint32_t check_unicode_escape(Str s, size_t& i, Quoted kind);

  // The body of a character or byte literal: exactly one character or escape.
  void check_char(Str s, Quoted kind);

  // The body of a string, byte string or C string literal.
  void check_string(Str s, Quoted kind);

  // --- numbers ---

  bool eat_digits(bool hex);
  bool eat_exponent();
  void number();
};

}  // namespace morvel::tokens::lexing
