// Lexing of Rust source text into working token trees.
//
// The trees come out as the compiler hands them to a macro: plain comments
// vanish, doc comments become `#[doc = "..."]` attributes, multi-character
// operators are single-character puncts with Joint spacing, and a lifetime is
// a Joint `'` followed by an identifier. The rules are those of the
// compiler's own lexer for the 2021 edition, the edition of this crate and so
// the one the compiler would lex our strings in; where the compiler reports
// an error (and would fail the expansion) we fail with its message. The first
// failure ends the scan: every step returns as soon as it fails.
//
// The input may be any bytes, including invalid UTF-8. It is validated once up
// front, so the scanners below can decode without checks; every scan moves
// forward and groups are built on an explicit stack, so lexing is linear in
// the input and nesting costs no machine stack.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tokens/chars.h"
#include "tokens/lex.h"
#include "tokens/move.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/tokens.h"
#include "tokens/vec.h"

namespace morvel::tokens {

namespace {

#include "tokens/lex_unicode_table.h"

// Returned for positions past the end; matches no character class.
constexpr uint32_t eof = 0xFFFFFFFF;

bool is_id_start(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return c != eof && in_ranges(id_start_ranges, c);
}

bool is_id_continue(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
  return c != eof && in_ranges(id_continue_ranges, c);
}

// Pattern_White_Space.
bool is_whitespace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

// The characters that are punctuation tokens on their own (delimiters aside).
bool is_punct(uint32_t c) {
  return c != 0 && c < 0x80 && std::strchr("=<>!~+-*/%^&|@.,;:#$?", static_cast<int>(c)) != nullptr;
}

void append_unicode_escape(Text& out, uint32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    uint32_t d = (cp >> shift) & 0xF;
    if (d != 0 || started || shift == 0) {
      out.push_back(hex[d]);
      started = true;
    }
  }
  out.push_back('}');
}

// A character as the compiler's messages show it: printable ASCII as itself,
// anything else escaped.
Text describe(uint32_t c) {
  Text out;
  if (c >= 0x20 && c <= 0x7E) {
    out.push_back(static_cast<char>(c));
  } else if (c == '\t') {
    out = "\\t";
  } else if (c == '\r') {
    out = "\\r";
  } else if (c == '\n') {
    out = "\\n";
  } else {
    append_unicode_escape(out, c == eof ? 0 : c);
  }
  return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(Str s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t min;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, min = 0x80, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, min = 0x800, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, min = 0x10000, cp = b & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The body of a quoted literal and what it may hold.
enum class Quoted { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_byte_kind(Quoted q) { return q == Quoted::Byte || q == Quoted::ByteStr; }

bool is_reserved_raw(Str name) {
  return name == "_" || name == "crate" || name == "self" || name == "Self" || name == "super";
}

// The doc attribute's string: each character written as the compiler's debug
// escaping writes it.
Text doc_literal(Str text) {
  Text out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const uint32_t c = decode_utf8(text, i);
    const size_t len = utf8_len(static_cast<unsigned char>(text[i]));
    const char* named = c == '\0'   ? "\\0"
                        : c == '\t' ? "\\t"
                        : c == '\r' ? "\\r"
                        : c == '\n' ? "\\n"
                        : c == '\\' ? "\\\\"
                        : c == '\'' ? "\\'"
                        : c == '"'  ? "\\\""
                                    : nullptr;
    if (named != nullptr) {
      out += named;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && in_ranges(debug_escaped_ranges, c))) {
      append_unicode_escape(out, c);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

class Lexer {
 public:
  Lexer(Str source, Span span) : span_(span) {
    if (!valid_utf8(source)) {
      fail("stream did not contain valid UTF-8");
      return;
    }
    // The compiler drops a byte-order mark and reads CRLF as LF before lexing.
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    if (source.find('\r') != Str::npos) {
      normalized_.reserve(source.size());
      for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        normalized_.push_back(source[i]);
      }
      source = normalized_;
    }
    src_ = source;
    n_ = src_.size();
  }

  Result<TokenStream> run() {
    skip_shebang();
    open_.push_back(Open{Delimiter::None, {}});
    while (pos_ < n_ && !failed_) step();
    if (!failed_ && open_.size() > 1) fail("this file contains an unclosed delimiter");
    if (failed_) return Error::at(span_, tokens::move(error_));
    return tokens::move(open_.back().trees);
  }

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

  void step() {
    const uint32_t c = at(pos_);
    if (is_whitespace(c)) {
      pos_ = next(pos_);
      return;
    }
    switch (c) {
      case '/':
        if (byte(pos_ + 1) == '/') return line_comment();
        if (byte(pos_ + 1) == '*') return block_comment();
        return punct();
      case '(':
        return open(Delimiter::Parenthesis);
      case '[':
        return open(Delimiter::Bracket);
      case '{':
        return open(Delimiter::Brace);
      case ')':
        return close(Delimiter::Parenthesis, ")");
      case ']':
        return close(Delimiter::Bracket, "]");
      case '}':
        return close(Delimiter::Brace, "}");
      case '"':
        return quoted_literal(pos_, pos_ + 1, Quoted::Str);
      case '\'':
        return lifetime_or_char();
      case 'r':
        if (byte(pos_ + 1) == '#' && is_id_start(at(pos_ + 2))) return raw_identifier();
        if (byte(pos_ + 1) == '#' || byte(pos_ + 1) == '"') {
          return raw_literal(pos_, pos_ + 1, Quoted::RawStr);
        }
        return identifier();
      case 'b':
        if (byte(pos_ + 1) == '\'') return quoted_literal(pos_, pos_ + 2, Quoted::Byte);
        if (byte(pos_ + 1) == '"') return quoted_literal(pos_, pos_ + 2, Quoted::ByteStr);
        if (byte(pos_ + 1) == 'r' && (byte(pos_ + 2) == '"' || byte(pos_ + 2) == '#')) {
          return raw_literal(pos_, pos_ + 2, Quoted::RawByteStr);
        }
        return identifier();
      case 'c':
        if (byte(pos_ + 1) == '"') return quoted_literal(pos_, pos_ + 2, Quoted::CStr);
        if (byte(pos_ + 1) == 'r' && (byte(pos_ + 2) == '"' || byte(pos_ + 2) == '#')) {
          return raw_literal(pos_, pos_ + 2, Quoted::RawCStr);
        }
        return identifier();
      default:
        break;
    }
    if (is_digit(c)) return number();
    if (is_id_start(c)) return identifier();
    if (is_punct(c)) return punct();
    return fail("unknown start of token: " + describe(c));
  }

  // A `#!` first line is a shebang unless it opens an inner attribute `#![`.
  void skip_shebang() {
    if (src_.substr(0, 2) != "#!") return;
    size_t i = 2;
    while (i < n_) {
      if (is_whitespace(at(i))) {
        i = next(i);
      } else if (byte(i) == '/' && byte(i + 1) == '/' && !line_comment_is_doc(i)) {
        i = line_end(i);
      } else if (byte(i) == '/' && byte(i + 1) == '*' && !block_comment_is_doc(i)) {
        i = block_comment_end(i).end;
      } else {
        break;
      }
    }
    if (byte(i) != '[' || i >= n_) pos_ = line_end(0);
  }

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
  CommentEnd block_comment_end(size_t i) const {
    size_t depth = 1;
    i += 2;
    while (i < n_) {
      unsigned char c = byte(i++);
      if (c == '/' && byte(i) == '*') {
        ++i;
        ++depth;
      } else if (c == '*' && byte(i) == '/') {
        ++i;
        if (--depth == 0) return {i, true};
      }
    }
    return {n_, false};
  }

  void line_comment() {
    const size_t start = pos_;
    const size_t end = line_end(start);
    pos_ = end;
    if (!line_comment_is_doc(start)) return;
    Str text = slice(start + 3, end);
    if (text.find('\r') != Str::npos) return fail("bare CR not allowed in doc-comment");
    doc_attribute(text, byte(start + 2) == '!');
  }

  void block_comment() {
    const size_t start = pos_;
    const bool doc = block_comment_is_doc(start);
    auto [end, closed] = block_comment_end(start);
    if (!closed) return fail(doc ? "unterminated block doc-comment" : "unterminated block comment");
    pos_ = end;
    if (!doc) return;
    Str text = slice(start + 3, end - 2);
    if (text.find('\r') != Str::npos) return fail("bare CR not allowed in block doc-comment");
    doc_attribute(text, byte(start + 2) == '!');
  }

  void doc_attribute(Str text, bool inner) {
    emit(TokenTree::punct('#', Spacing::Alone, span_));
    if (inner) emit(TokenTree::punct('!', Spacing::Alone, span_));
    TokenStream attr;
    attr.push(TokenTree::ident("doc", span_));
    attr.push(TokenTree::punct('=', Spacing::Alone, span_));
    attr.push(TokenTree::literal(doc_literal(text), span_));
    emit(TokenTree::group(Delimiter::Bracket, tokens::move(attr), span_));
  }

  // --- delimiters, punctuation, identifiers ---

  void open(Delimiter d) {
    ++pos_;
    open_.push_back(Open{d, {}});
  }

  void close(Delimiter d, const char* text) {
    ++pos_;
    if (open_.size() == 1) return fail(Text("unexpected closing delimiter: `") + text + "`");
    if (open_.back().delimiter != d) {
      return fail(Text("mismatched closing delimiter: `") + text + "`");
    }
    TokenStream trees = tokens::move(open_.back().trees);
    open_.pop_back();
    emit(TokenTree::group(d, tokens::move(trees), span_));
  }

  // Joint when the next character directly follows and is punctuation itself
  // (a comment in between counts as a space).
  void punct() {
    const auto c = static_cast<char>(byte(pos_));
    ++pos_;
    const unsigned char next_c = byte(pos_);
    const bool starts_comment = next_c == '/' && (byte(pos_ + 1) == '/' || byte(pos_ + 1) == '*');
    const bool joint = pos_ < n_ && is_punct(next_c) && !starts_comment;
    emit(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span_));
  }

  void identifier() {
    const size_t start = pos_;
    pos_ = skip_id_continue(next(pos_));
    Str name = slice(start, pos_);
    // Since 2021 a word glued to a quote or `#` is a reserved prefix.
    const unsigned char c = byte(pos_);
    if (pos_ < n_ && (c == '#' || c == '"' || c == '\'')) {
      return fail("prefix `" + Text(name) + "` is unknown");
    }
    emit(TokenTree::ident(name, span_));
  }

  void raw_identifier() {
    const size_t start = pos_ + 2;
    pos_ = skip_id_continue(next(start));
    Str name = slice(start, pos_);
    if (is_reserved_raw(name)) return fail("`" + Text(name) + "` cannot be a raw identifier");
    emit(TokenTree::ident(name, span_, true));
  }

  // --- lifetimes and character literals ---

  void lifetime_or_char() {
    const size_t start = pos_;
    const size_t p1 = pos_ + 1;
    const uint32_t first = at(p1);
    const size_t p2 = next(p1);
    const uint32_t second = at(p2);
    const bool can_be_lifetime = second != '\'' && (is_id_start(first) || is_digit(first));
    if (!can_be_lifetime) return quoted_literal(start, p1, Quoted::Char);

    if (first == 'r' && second == '#' && is_id_start(at(p2 + 1))) {
      pos_ = skip_id_continue(next(p2 + 1));
      Str name = slice(p2 + 1, pos_);
      if (is_reserved_raw(name)) return fail("`" + Text(name) + "` cannot be a raw lifetime");
      if (byte(pos_) == '\'' && pos_ < n_) {
        return fail("character literal may only contain one codepoint");
      }
      emit(TokenTree::punct('\'', Spacing::Joint, span_));
      emit(TokenTree::ident(name, span_, true));
      return;
    }

    const bool starts_with_number = is_digit(first);
    pos_ = skip_id_continue(p2);
    Str name = slice(p1, pos_);
    if (pos_ < n_ && byte(pos_) == '\'') {
      // `'ab'`: quoted like a character but more than one.
      return fail("character literal may only contain one codepoint");
    }
    if (pos_ < n_ && byte(pos_) == '#' && !starts_with_number) {
      return fail("prefix `'" + Text(name) + "` is unknown");
    }
    if (starts_with_number) return fail("lifetimes cannot start with a number");
    emit(TokenTree::punct('\'', Spacing::Joint, span_));
    emit(TokenTree::ident(name, span_));
  }

  // --- quoted literals ---

  // Scans a `'...'` body from pos_ the way the compiler does, which decides
  // where an unterminated one stops; true when the closing quote was found.
  bool scan_single_quoted() {
    if (pos_ < n_ && byte(pos_) != '\\' && at(next(pos_)) == '\'') {
      pos_ = next(pos_) + 1;
      return true;
    }
    while (pos_ < n_) {
      const unsigned char c = byte(pos_);
      if (c == '\'') {
        ++pos_;
        return true;
      }
      if (c == '/') return false;
      if (c == '\n' && byte(pos_ + 1) != '\'') return false;
      if (c == '\\') ++pos_;
      pos_ = next(pos_);
    }
    return false;
  }

  // Scans a `"..."` body from pos_; true when the closing quote was found.
  bool scan_double_quoted() {
    while (pos_ < n_) {
      const unsigned char c = byte(pos_++);
      if (c == '"') return true;
      if (c == '\\' && (byte(pos_) == '\\' || byte(pos_) == '"')) ++pos_;
    }
    return false;
  }

  // A character, byte, string, byte string or C string literal: `start` is
  // its first byte (prefix included), `body` the byte after the opening quote.
  void quoted_literal(size_t start, size_t body, Quoted kind) {
    pos_ = body;
    const bool single = kind == Quoted::Char || kind == Quoted::Byte;
    if (single ? !scan_single_quoted() : !scan_double_quoted()) {
      switch (kind) {
        case Quoted::Char:
          return fail("unterminated character literal");
        case Quoted::Byte:
          return fail("unterminated byte constant");
        case Quoted::ByteStr:
          return fail("unterminated double quote byte string");
        case Quoted::CStr:
          return fail("unterminated C string");
        default:
          return fail("unterminated double quote string");
      }
    }
    Str content = slice(body, pos_ - 1);
    if (single) {
      check_char(content, kind);
    } else {
      check_string(content, kind);
    }
    if (failed_) return;
    suffix();
    if (failed_) return;
    emit_literal(start);
  }

  // A raw string of any kind: `start` is its first byte, `hashes` the byte
  // after the `r`.
  void raw_literal(size_t start, size_t hashes, Quoted kind) {
    pos_ = hashes;
    while (byte(pos_) == '#' && pos_ < n_) ++pos_;
    const size_t count = pos_ - hashes;
    if (pos_ >= n_ || byte(pos_) != '"') {
      return fail("found invalid character; only `#` is allowed in raw string delimitation: " +
                  describe(at(pos_)));
    }
    const size_t body = ++pos_;
    size_t body_end;
    while (true) {
      const size_t quote = src_.find('"', pos_);
      if (quote == Str::npos) return fail("unterminated raw string");
      pos_ = quote + 1;
      size_t closing = 0;
      while (closing < count && byte(pos_) == '#' && pos_ < n_) ++pos_, ++closing;
      if (closing == count) {
        body_end = quote;
        break;
      }
    }
    if (count > 255) {
      return fail(
          "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but "
          "found " +
          Text::decimal(count));
    }
    Str content = slice(body, body_end);
    if (content.find('\r') != Str::npos) return fail("bare CR not allowed in raw string");
    if (kind == Quoted::RawByteStr && !is_ascii(content)) {
      return fail("non-ASCII character in raw byte string literal");
    }
    if (kind == Quoted::RawCStr && content.find('\0') != Str::npos) {
      return fail("null characters in C string literals are not supported");
    }
    suffix();
    if (failed_) return;
    emit_literal(start);
  }

  // The suffix glued to a literal: any identifier but `_`.
  void suffix() {
    if (!is_id_start(at(pos_))) return;
    const size_t start = pos_;
    pos_ = skip_id_continue(next(pos_));
    if (slice(start, pos_) == "_") return fail("underscore literal suffix is not allowed");
  }

  // A failed escape: its value means nothing.
  uint32_t fail_escape(Text message) {
    fail(tokens::move(message));
    return 0;
  }

  // Checks one escape in `s` at i (just after the backslash), moving i past
  // it. Returns the value it denotes (a code point, or a byte in byte kinds).

  uint32_t check_escape(Str s, size_t& i, Quoted kind) {
    if (i >= s.size()) return fail_escape("invalid trailing slash in literal");
    const auto c = static_cast<unsigned char>(s[i++]);
    switch (c) {
      case '"':
      case '\'':
      case '\\':
        return c;
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case '0':
        return 0;
      case 'x': {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
          if (i >= s.size()) return fail_escape("numeric character escape is too short");
          const auto d = static_cast<unsigned char>(s[i]);
          if (!is_hex_digit(d)) {
            return fail_escape("invalid character in numeric character escape: `" +
                               describe(decode_utf8(s, i)) + "`");
          }
          value = value * 16 + hex_value(d);
          ++i;
        }
        if (value > 0x7F && (kind == Quoted::Char || kind == Quoted::Str)) {
          return fail_escape("out of range hex escape");
        }
        return static_cast<uint32_t>(value);
      }
      case 'u':
        return check_unicode_escape(s, i, kind);
      default: {
        --i;
        const uint32_t bad = decode_utf8(s, i);
        return fail_escape(
            Text(is_byte_kind(kind) ? "unknown byte escape" : "unknown character escape") + ": `" +
            describe(bad) + "`");
      }
    }
  }

  // `\u{...}`, with i just after the `u`.
  uint32_t check_unicode_escape(Str s, size_t& i, Quoted kind) {
    if (i >= s.size() || s[i] != '{') return fail_escape("incorrect unicode escape sequence");
    ++i;
    if (i >= s.size()) return fail_escape("unterminated unicode escape");
    if (s[i] == '_') return fail_escape("invalid start of unicode escape: `_`");
    if (s[i] == '}') return fail_escape("empty unicode escape");
    uint32_t value = 0;
    size_t digits = 0;
    while (true) {
      if (i >= s.size()) return fail_escape("unterminated unicode escape");
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '}') {
        ++i;
        break;
      }
      if (c == '_') {
        ++i;
        continue;
      }
      if (!is_hex_digit(c)) {
        return fail_escape("invalid character in unicode escape: `" + describe(decode_utf8(s, i)) +
                           "`");
      }
      if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(hex_value(c));
      ++i;
    }
    if (digits > 6) return fail_escape("overlong unicode escape");
    if (is_byte_kind(kind)) return fail_escape("unicode escape in byte string");
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return fail_escape("invalid unicode character escape");
    }
    return value;
  }

  // The body of a character or byte literal: exactly one character or escape.
  void check_char(Str s, Quoted kind) {
    if (s.empty()) return fail("empty character literal");
    size_t i = 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == '\\') {
      ++i;
      check_escape(s, i, kind);
      if (failed_) return;
    } else {
      if (c == '\r') return fail("character constant must be escaped: `\\r`");
      if (c == '\n' || c == '\t' || c == '\'') {
        return fail(Text(kind == Quoted::Byte ? "byte" : "character") +
                    " constant must be escaped: `" + describe(c) + "`");
      }
      if (c >= 0x80 && kind == Quoted::Byte) return fail("non-ASCII character in byte literal");
      i = utf8_len(c);
    }
    if (i < s.size()) return fail("character literal may only contain one codepoint");
  }

  // The body of a string, byte string or C string literal.
  void check_string(Str s, Quoted kind) {
    size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == '\\') {
        ++i;
        if (i < s.size() && s[i] == '\n') {
          // A line continuation: the break and the indentation after it vanish.
          while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
          continue;
        }
        const uint32_t value = check_escape(s, i, kind);
        if (failed_) return;
        if (value == 0 && kind == Quoted::CStr) {
          return fail("null characters in C string literals are not supported");
        }
        continue;
      }
      if (c == '\r') return fail("bare CR not allowed in string, use `\\r` instead");
      if (c >= 0x80 && kind == Quoted::ByteStr) {
        return fail("non-ASCII character in byte string literal");
      }
      if (c == 0 && kind == Quoted::CStr) {
        return fail("null characters in C string literals are not supported");
      }
      i += utf8_len(c);
    }
  }

  // --- numbers ---

  bool eat_digits(bool hex) {
    bool any = false;
    while (pos_ < n_) {
      const unsigned char c = byte(pos_);
      if (c == '_') {
        ++pos_;
      } else if (hex ? is_hex_digit(c) : is_digit(c)) {
        any = true;
        ++pos_;
      } else {
        break;
      }
    }
    return any;
  }

  bool eat_exponent() {
    if (byte(pos_) == '+' || byte(pos_) == '-') ++pos_;
    return eat_digits(false);
  }

  void number() {
    const size_t start = pos_;
    int base = 10;
    bool float_literal = false;
    bool empty_exponent = false;
    const unsigned char first = byte(pos_++);
    const unsigned char radix = byte(pos_);
    if (first == '0' && (radix == 'b' || radix == 'o' || radix == 'x')) {
      base = radix == 'b' ? 2 : radix == 'o' ? 8 : 16;
      ++pos_;
      // Binary and octal take any decimal digit here, to reject it below.
      if (!eat_digits(base == 16)) {
        suffix();  // its failure comes first
        return fail("no valid digits found for number");
      }
    } else {
      eat_digits(false);
    }
    const unsigned char c = byte(pos_);
    if (c == '.' && byte(pos_ + 1) != '.' && !is_id_start(at(pos_ + 1))) {
      // `1.` and `1.5` are floats; `1..2`, `1.foo` and `1._x` are not.
      ++pos_;
      float_literal = true;
      if (is_digit(byte(pos_))) {
        eat_digits(false);
        if (byte(pos_) == 'e' || byte(pos_) == 'E') {
          ++pos_;
          empty_exponent = !eat_exponent();
        }
      }
    } else if (c == 'e' || c == 'E') {
      ++pos_;
      float_literal = true;
      empty_exponent = !eat_exponent();
    }
    const size_t digits_end = pos_;
    suffix();
    if (failed_) return;
    if (float_literal) {
      if (empty_exponent) return fail("expected at least one digit in exponent");
      if (base == 2) return fail("binary float literal is not supported");
      if (base == 8) return fail("octal float literal is not supported");
      if (base == 16) return fail("hexadecimal float literal is not supported");
    } else if (base == 2 || base == 8) {
      for (size_t i = start + 2; i < digits_end; ++i) {
        const unsigned char d = byte(i);
        if (d != '_' && d - '0' >= base) {
          return fail("invalid digit for a base " + Text::decimal(base) + " literal");
        }
      }
    }
    emit_literal(start);
  }
};

}  // namespace

Result<TokenStream> lex(Str source, Span span) { return Lexer(source, span).run(); }

TokenStream TokenStream::parse(Str source, Span span) {
  Result<TokenStream> trees = lex(source, span);
  if (!trees) std::abort();
  return tokens::move(trees).value();
}

}  // namespace morvel::tokens
