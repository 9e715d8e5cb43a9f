/*
 * Turns literal tokens into a kind, a decoded value and a suffix. A token's text is first tried as
 * a number, with or without a leading minus; failing that, its prefix letters are taken off and
 * the rest is tried as a character, byte or string. Text that passes none of these tests is still
 * a result, a Verbatim literal holding the source as written. The cursor-level parser sits on top
 * of this and joins a separate `-` token to the number after it.
 */
#include "syntax/lit.h"

#include "syntax/lit_radix.h"
#include "tokens/chars.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace morvel::syntax {
namespace {

// What a quoted body may hold: escapes and characters differ by kind.
enum class Quoted { Str, Bytes, CStr, Char };

using tokens::hex_value;
using tokens::is_digit;
using tokens::is_hex_digit;

// Bytes from 0x80 up belong to non-ASCII UTF-8 characters and are accepted without checking which
// character they form. The cast matters because plain char may be signed.
bool is_ident_start(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' ||
         static_cast<unsigned char>(ch) >= 0x80;
}

bool is_ident_continue(char ch) { return is_ident_start(ch) || is_digit(ch); }

// A suffix is empty or one identifier (a lone `_` is not one).
bool is_suffix(tokens::Str s) {
  if (s.empty()) return true;
  if (!is_ident_start(s[0]) || s == "_") return false;
  for (char ch : s) {
    if (!is_ident_continue(ch)) return false;
  }
  return true;
}

// Resolves the escapes of a quoted body; false when the body is not valid
// for its kind.
bool unescape(tokens::Str body, Quoted kind, tokens::Text& out, bool in_quotes = true) {
  size_t i = 0;
  while (i < body.size()) {
    char ch = body[i];
    if (ch != '\\') {
      auto u = static_cast<unsigned char>(ch);
      // Limits only what is written directly: a byte string can still hold 0xFF through the escape
      // `\xFF`.
      if (kind == Quoted::Bytes && u >= 0x80) return false;
      if (kind == Quoted::CStr && u == 0) return false;
      // The closing delimiter was found before; an unescaped one inside means
      // two literals' worth of text.
      if (!in_quotes && ch == '\'') return false;
      if (in_quotes && ch == '"') return false;
      out.push_back(ch);
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return false;
    char e = body[i + 1];
    // Steps over the backslash and the escape letter, so each case starts with i at whatever
    // follows them.
    i += 2;
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '\'':
        out.push_back('\'');
        break;
      case '"':
        out.push_back('"');
        break;
      case '0':
        if (kind == Quoted::CStr) return false;
        out.push_back('\0');
        break;
      case 'x': {
        if (i + 2 > body.size() || !is_hex_digit(body[i]) || !is_hex_digit(body[i + 1]))
          return false;
        // Two hex digits make one byte: `\x41` gives 4 * 16 + 1 = 65, the letter A.
        int v = hex_value(body[i]) * 16 + hex_value(body[i + 1]);
        i += 2;
        // In text only ASCII may be written as a byte escape.
        if ((kind == Quoted::Str || kind == Quoted::Char) && v > 0x7F) return false;
        if (kind == Quoted::CStr && v == 0) return false;
        out.push_back(static_cast<char>(v));
        break;
      }
      case 'u': {
        if (kind == Quoted::Bytes) return false;
        if (i >= body.size() || body[i] != '{') return false;
        ++i;
        uint32_t cp = 0;
        int digits = 0;
        while (i < body.size() && body[i] != '}') {
          char d = body[i++];
          if (d == '_' && digits > 0) continue;
          if (!is_hex_digit(d) || ++digits > 6) return false;
          cp = cp * 16 + static_cast<uint32_t>(hex_value(d));
        }
        if (i >= body.size() || digits == 0) return false;
        ++i;  // the `}`
        // Surrogates and values past the end of Unicode are not characters and have no valid UTF-8
        // form.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (kind == Quoted::CStr && cp == 0) return false;
        out.push_utf8(cp);
        break;
      }
      case '\n':
        // A line continuation swallows the newline and the next line's
        // leading whitespace.
        if (!in_quotes) return false;
        while (i < body.size() &&
               (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) {
          ++i;
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// `"..."suffix` or `r#"..."#suffix` after any prefix letter: the body and
// the suffix, or false.
bool split_quoted(tokens::Str text, bool raw, tokens::Str& body, tokens::Str& suffix) {
  size_t hashes = 0;
  size_t i = 0;
  if (raw) {
    while (i < text.size() && text[i] == '#') ++hashes, ++i;
  }
  if (i >= text.size() || text[i] != '"') return false;
  ++i;
  if (!raw) {
    // A backslash is skipped together with the character after it, so `\"` does not end the body.
    // That step can carry j past the end of the text, which the check below treats as
    // unterminated.
    size_t j = i;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    if (j >= text.size()) return false;
    body = text.substr(i, j - i);
    suffix = text.substr(j + 1);
    return is_suffix(suffix);
  }
  // A raw body ends at the first quote followed by as many hashes as opened it: in `r#"a"b"#` the
  // body is `a"b`. A surplus hash lands in the suffix and is refused there.
  tokens::Text closing = "\"" + tokens::Text(hashes, '#');
  size_t j = text.find(closing, i);
  if (j == tokens::Str::npos) return false;
  body = text.substr(i, j - i);
  suffix = text.substr(j + closing.size());
  return is_suffix(suffix);
}

bool is_float_suffix(tokens::Str s) {
  return s == "f16" || s == "f32" || s == "f64" || s == "f128";
}

// A number literal's text: Int or Float, or false when it is neither.
bool classify_number(tokens::Str text, Lit& lit) {
  if (text.empty() || !is_digit(text[0])) return false;
  int base = 10;
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0') {
    if (text[1] == 'x') base = 16;
    if (text[1] == 'o') base = 8;
    if (text[1] == 'b') base = 2;
    if (base != 10) i = 2;
  }
  if (base != 10) {
    tokens::Vec<uint8_t> values;
    for (; i < text.size(); ++i) {
      // In base 16 the letters a to f are digits, so `0x1f32` is the integer 7986 without a
      // suffix. `0b1f32` stops at the f instead and is refused below, as a float suffix needs a
      // decimal number.
      char ch = text[i];
      if (ch == '_') continue;
      int v;
      if (base == 16 && is_hex_digit(ch)) {
        v = hex_value(ch);
      } else if (is_digit(ch)) {
        v = ch - '0';
        // A digit too large for the base, as in `0b12`, spoils the literal; it does not begin a
        // suffix.
        if (v >= base) return false;
      } else {
        break;
      }
      values.push_back(static_cast<uint8_t>(v));
    }
    tokens::Str suffix = text.substr(i);
    if (values.empty() || !is_suffix(suffix) || is_float_suffix(suffix)) return false;
    lit.kind = LitKind::Int;
    lit.value = radix::to_decimal(values, base);
    lit.suffix = tokens::Text(suffix);
    return true;
  }

  tokens::Text digits;
  bool is_float = false;
  // Moves i over a run of digits and separators and appends only the digits to the shared buffer,
  // which also collects the point, exponent letter and sign.
  auto take_digits = [&](bool first_may_be_separator) {
    size_t start = i;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '_')) {
      if (i == start && text[i] == '_' && !first_may_be_separator) return false;
      if (text[i] != '_') digits.push_back(text[i]);
      ++i;
    }
    return true;
  };
  take_digits(false);
  if (i < text.size() && text[i] == '.') {
    is_float = true;
    digits.push_back('.');
    ++i;
    // `1.` is a whole float; `1._5` and `1.e3` are not one literal.
    if (i < text.size()) {
      if (!is_digit(text[i])) return false;
      take_digits(false);
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    is_float = true;
    digits.push_back(text[i]);
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits.push_back(text[i++]);
    // Separators add nothing to the buffer, so comparing sizes refuses `1e+` and `1e_` alike: an
    // exponent needs a real digit.
    size_t before = digits.size();
    take_digits(true);
    if (digits.size() == before) return false;
  }
  tokens::Str suffix = text.substr(i);
  if (!is_suffix(suffix)) return false;
  // The suffix alone can make a float: `1f32` has neither point nor exponent, yet becomes Float
  // with value "1".
  if (is_float || is_float_suffix(suffix)) {
    lit.kind = LitKind::Float;
    lit.value = tokens::move(digits);
  } else {
    lit.kind = LitKind::Int;
    // Drops leading zeros but keeps the last digit, so "007" becomes "7" and "000" becomes "0".
    size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    lit.value = digits.view().substr(k);
  }
  lit.suffix = tokens::Text(suffix);
  return true;
}

// Starts from a fresh Lit, whose default kind is Verbatim, so nothing decoded before a failure
// leaks into the result.
Lit verbatim(tokens::Str text) {
  Lit lit;
  lit.value = tokens::Text(text);
  return lit;
}

// Classifies a literal's source text; Verbatim when it fits no kind.
Lit classify_text(tokens::Str text) {
  Lit lit;
  if (!text.empty() && text[0] == '-') {
    // The compiler can hand over a negative number as one literal token.
    if (classify_number(text.substr(1), lit)) {
      lit.value = "-" + lit.value;
      return lit;
    }
    lit = Lit{};
  } else if (classify_number(text, lit)) {
    return lit;
  }

  tokens::Str rest = text;
  tokens::Str body, suffix;
  char prefix = 0;
  // The order is fixed: b or c first, then r. `br"x"` is taken apart here, while `rb"x"` still has
  // its b where a quote is expected and ends as Verbatim.
  if (!rest.empty() && (rest[0] == 'b' || rest[0] == 'c')) {
    prefix = rest[0];
    rest.remove_prefix(1);
  }
  bool raw = !rest.empty() && rest[0] == 'r';
  if (raw) rest.remove_prefix(1);

  tokens::Text value;
  if (!rest.empty() && rest[0] == '\'' && !raw && prefix != 'c') {
    // A character or byte: exactly one (possibly escaped) character.
    size_t j = 1;
    while (j < rest.size() && rest[j] != '\'') j += rest[j] == '\\' ? 2 : 1;
    if (j >= rest.size()) return verbatim(text);
    body = rest.substr(1, j - 1);
    suffix = rest.substr(j + 1);
    const bool byte = prefix == 'b';
    if (!is_suffix(suffix) || !unescape(body, byte ? Quoted::Bytes : Quoted::Char, value, false)) {
      return verbatim(text);
    }
    // The byte length the value must have to be one character, read from its first byte. 'é'
    // decodes to two bytes and its lead byte announces two, so it passes; 'ab' also has two, but
    // its first byte announces one.
    const size_t one = value.empty() ? 0
                       : byte        ? 1
                                     : tokens::utf8_len(static_cast<unsigned char>(value[0]));
    if (value.empty() || value.size() != one) return verbatim(text);
    lit.kind = byte ? LitKind::Byte : LitKind::Char;
  } else if (split_quoted(rest, raw, body, suffix)) {
    Quoted kind = prefix == 'b' ? Quoted::Bytes : prefix == 'c' ? Quoted::CStr : Quoted::Str;
    if (raw) {
      // Raw bodies skip unescape, so its limits on directly written bytes are applied here.
      for (char ch : body) {
        auto u = static_cast<unsigned char>(ch);
        if ((kind == Quoted::Bytes && u >= 0x80) || (kind == Quoted::CStr && u == 0)) {
          return verbatim(text);
        }
      }
      value = tokens::Text(body);
    } else if (!unescape(body, kind, value)) {
      return verbatim(text);
    }
    lit.kind = kind == Quoted::Bytes  ? LitKind::ByteStr
               : kind == Quoted::CStr ? LitKind::CStr
                                      : LitKind::Str;
  } else {
    return verbatim(text);
  }
  lit.value = tokens::move(value);
  lit.suffix = tokens::Text(suffix);
  return lit;
}

bool is_number(const Lit& lit) { return lit.kind == LitKind::Int || lit.kind == LitKind::Float; }

}  // namespace

// Empty only for a token that is neither a literal nor `true` or `false`; a literal of unknown
// form still gives a Verbatim result.
tokens::Opt<Lit> classify_lit(const TokenTree& tree) {
  Lit lit;
  if (tree.is_literal()) {
    lit = classify_text(tree.text());
  } else if (tree.is_ident("true") || tree.is_ident("false")) {
    lit.kind = LitKind::Bool;
    lit.bool_value = tree.text() == "true";
    lit.value = tree.text();
  } else {
    return {};
  }
  lit.span = tree.span();
  lit.tokens.push(tree);
  return lit;
}

// Looks ahead before taking anything, so the cursor has not advanced when an error is returned.
Result<Lit> parse_lit(Cursor& c) {
  const TokenTree* t = c.peek();
  if (t && t->is_punct('-')) {
    const TokenTree* number = c.peek_nth(1);
    if (number && number->is_literal()) {
      tokens::Opt<Lit> lit = classify_lit(*number);
      // The token may already carry its own minus, and a second one in front is refused. A
      // number's value has at least one digit, so reading its first character is valid once
      // is_number holds.
      if (lit && is_number(*lit) && lit->value[0] != '-') {
        lit->value = "-" + lit->value;
        // classify_lit recorded only the number token; the list is rebuilt with the minus first so
        // that both are printed.
        TokenStream tokens;
        tokens.push(c.next());
        tokens.push(c.next());
        lit->tokens = tokens::move(tokens);
        return tokens::move(*lit);
      }
    }
    return c.error_expected("literal");
  }
  if (t) {
    if (tokens::Opt<Lit> lit = classify_lit(*t)) {
      c.next();
      return tokens::move(*lit);
    }
  }
  return c.error_expected("literal");
}

// Prints the stored tokens, so a change to value or suffix alone does not show in the output.
void print(const Lit& lit, TokenStream& out) { out.append(lit.tokens); }

MORVEL_DEFINE_OUT_OF_LINE_MEMBERS(Lit);

}  // namespace morvel::syntax

namespace morvel::tokens {
// These instantiations match the `extern template` lines in the header, so the two lists must stay
// in step.
MORVEL_RESULT_CALLED_MEMBERS(template, syntax::Lit);
MORVEL_OPT_CALLED_MEMBERS(template, syntax::Lit);
}  // namespace morvel::tokens
