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

#include "tokens/lex.h"
#include "tokens/lexer_class.h"
#include "tokens/libc.h"
#include "tokens/move.h"

namespace morvel::tokens {
namespace lexing {
namespace {

#include "tokens/lex_unicode_table.h"

}  // namespace

bool is_id_start(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return c != eof && in_ranges(id_start_ranges, c);
}

bool is_id_continue(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
  return c != eof && in_ranges(id_continue_ranges, c);
}

namespace {

// Pattern_White_Space.
bool is_whitespace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

// The characters that are punctuation tokens on their own (delimiters aside).
bool is_punct(uint32_t c) {
  return c != 0 && c < 0x80 &&
         tokens::strchr("=<>!~+-*/%^&|@.,;:#$?", static_cast<int>(c)) != nullptr;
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

}  // namespace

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

namespace {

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

}  // namespace

Lexer::Lexer(Str source, Span span) : span_(span) {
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

Result<TokenStream> Lexer::run() {
  skip_shebang();
  open_.push_back(Open{Delimiter::None, {}});
  while (pos_ < n_ && !failed_) step();
  if (!failed_ && open_.size() > 1) fail("this file contains an unclosed delimiter");
  if (failed_) return Error::at(span_, tokens::move(error_));
  return tokens::move(open_.back().trees);
}

void Lexer::step() {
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

void Lexer::skip_shebang() {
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

Lexer::CommentEnd Lexer::block_comment_end(size_t i) const {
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

void Lexer::line_comment() {
  const size_t start = pos_;
  const size_t end = line_end(start);
  pos_ = end;
  if (!line_comment_is_doc(start)) return;
  Str text = slice(start + 3, end);
  if (text.find('\r') != Str::npos) return fail("bare CR not allowed in doc-comment");
  doc_attribute(text, byte(start + 2) == '!');
}

void Lexer::block_comment() {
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

void Lexer::doc_attribute(Str text, bool inner) {
  emit(TokenTree::punct('#', Spacing::Alone, span_));
  if (inner) emit(TokenTree::punct('!', Spacing::Alone, span_));
  TokenStream attr;
  attr.push(TokenTree::ident("doc", span_));
  attr.push(TokenTree::punct('=', Spacing::Alone, span_));
  attr.push(TokenTree::literal(doc_literal(text), span_));
  emit(TokenTree::group(Delimiter::Bracket, tokens::move(attr), span_));
}

void Lexer::open(Delimiter d) {
  ++pos_;
  open_.push_back(Open{d, {}});
}

void Lexer::close(Delimiter d, const char* text) {
  ++pos_;
  if (open_.size() == 1) return fail(Text("unexpected closing delimiter: `") + text + "`");
  if (open_.back().delimiter != d) {
    return fail(Text("mismatched closing delimiter: `") + text + "`");
  }
  TokenStream trees = tokens::move(open_.back().trees);
  open_.pop_back();
  emit(TokenTree::group(d, tokens::move(trees), span_));
}

void Lexer::punct() {
  const auto c = static_cast<char>(byte(pos_));
  ++pos_;
  const unsigned char next_c = byte(pos_);
  const bool starts_comment = next_c == '/' && (byte(pos_ + 1) == '/' || byte(pos_ + 1) == '*');
  const bool joint = pos_ < n_ && is_punct(next_c) && !starts_comment;
  emit(TokenTree::punct(c, joint ? Spacing::Joint : Spacing::Alone, span_));
}

void Lexer::identifier() {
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

void Lexer::raw_identifier() {
  const size_t start = pos_ + 2;
  pos_ = skip_id_continue(next(start));
  Str name = slice(start, pos_);
  if (is_reserved_raw(name)) return fail("`" + Text(name) + "` cannot be a raw identifier");
  emit(TokenTree::ident(name, span_, true));
}

void Lexer::lifetime_or_char() {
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

}  // namespace lexing

Result<TokenStream> lex(Str source, Span span) { return lexing::Lexer(source, span).run(); }

TokenStream TokenStream::parse(Str source, Span span) {
  Result<TokenStream> trees = lex(source, span);
  if (!trees) tokens::abort();
  return tokens::move(trees).value();
}

}  // namespace morvel::tokens
