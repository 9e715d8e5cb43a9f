// The lexer's literals: characters, bytes and strings of every kind with
// their escapes, raw strings, and numbers.

#include "tokens/lexer_class.h"
#include "tokens/move.h"

namespace morvel::tokens::lexing {

// Scans and checks the literals that step() and lifetime_or_char() send here, each ending as one
// token that keeps its text from src_, prefix and suffix included. A quoted literal takes two
// passes: a scan moves pos_ past the closing quote, then a check walks the sliced body with its
// own index. Escape values are worked out only to be checked, then dropped. The methods share pos_
// and the failure flag, and the first message recorded wins, so the order of the checks decides
// which error is reported.
bool Lexer::scan_single_quoted() {
  // One character followed by a quote is taken at once, so `'/'` passes here although a slash
  // stops the loop below. A backslash is excluded because in `'\''` the quote after it is escaped,
  // not closing.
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
    // A line break not directly followed by a quote ends the search, so a stray quote does not
    // pair with one far below.
    if (c == '\n' && byte(pos_ + 1) != '\'') return false;
    if (c == '\\') ++pos_;
    pos_ = next(pos_);
  }
  return false;
}

bool Lexer::scan_double_quoted() {
  while (pos_ < n_) {
    const unsigned char c = byte(pos_++);
    if (c == '"') return true;
    // Only these two escapes affect where the string ends; check_string judges the rest. Going
    // byte by byte works because no byte of a multi-byte UTF-8 character equals a quote or
    // backslash.
    if (c == '\\' && (byte(pos_) == '\\' || byte(pos_) == '"')) ++pos_;
  }
  return false;
}

void Lexer::quoted_literal(size_t start, size_t body, Quoted kind) {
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
  // pos_ is one past the closing quote: for `b"ab"` at 0, body is 2, pos_ is 5 and the content is
  // bytes 2 and 3.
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

void Lexer::raw_literal(size_t start, size_t hashes, Quoted kind) {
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
    // A quote closes the string only if `count` hashes follow it. In `r##"a"#b"##` the quote after
    // `a` has one, so the search goes on behind that hash; the last quote has two.
    size_t closing = 0;
    while (closing < count && byte(pos_) == '#' && pos_ < n_) ++pos_, ++closing;
    if (closing == count) {
      body_end = quote;
      break;
    }
  }
  // Tested only once the end is found, so a missing end is reported first.
  if (count > 255) {
    return fail(
        "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but "
        "found " +
        Text::decimal(count));
  }
  Str content = slice(body, body_end);
  // The constructor has already turned CRLF into LF, so a CR found here stands alone.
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

void Lexer::suffix() {
  if (!is_id_start(at(pos_))) return;
  const size_t start = pos_;
  pos_ = skip_id_continue(next(pos_));
  if (slice(start, pos_) == "_") return fail("underscore literal suffix is not allowed");
}

// A failure returns 0, the same as a valid `\0`, so a caller must look at failed_ before using the
// value.
uint32_t Lexer::check_escape(Str s, size_t& i, Quoted kind) {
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
      // Exactly two digits are read: `\x41` gives 4 * 16 + 1 = 65.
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
      // Steps back so that a character of several bytes is decoded from its first byte.
      --i;
      const uint32_t bad = decode_utf8(s, i);
      return fail_escape(
          Text(is_byte_kind(kind) ? "unknown byte escape" : "unknown character escape") + ": `" +
          describe(bad) + "`");
    }
  }
}

uint32_t Lexer::check_unicode_escape(Str s, size_t& i, Quoted kind) {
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
    // digits keeps counting, but value stops growing after six, at most 0xFFFFFF, so a long run
    // cannot overflow it. The length is refused only after the closing brace, so a bad character
    // or a missing brace is reported first.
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

void Lexer::check_char(Str s, Quoted kind) {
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
  // i is now the length of one character or escape, 2 for `é`, so leftover bytes mean a second
  // character.
  if (i < s.size()) return fail("character literal may only contain one codepoint");
}

void Lexer::check_string(Str s, Quoted kind) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      ++i;
      // Must come before check_escape, which would report the line break as an unknown escape.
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

// Underscores are consumed but do not count as digits, so number() refuses `0x_` and `1e_`.
bool Lexer::eat_digits(bool hex) {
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

bool Lexer::eat_exponent() {
  if (byte(pos_) == '+' || byte(pos_) == '-') ++pos_;
  return eat_digits(false);
}

void Lexer::number() {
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
  // In hexadecimal an `e` has already been eaten as a digit, so `0x1e5` is an integer, while
  // `0b1e5` takes the exponent branch and is refused below as a float.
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
  // Saved before suffix() moves pos_, so that the digit check for `0b11u8` covers only `11`.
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
      // For `0o18` the last digit gives 8, which is not below the base, so it fails; `0o17`
      // passes.
      if (d != '_' && d - '0' >= base) {
        return fail("invalid digit for a base " + Text::decimal(base) + " literal");
      }
    }
  }
  emit_literal(start);
}

}  // namespace morvel::tokens::lexing
