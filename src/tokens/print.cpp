// Token streams as text, and strings as literals: for messages, the tests
// and the fuzzers. No expansion goes over its input through these, so they
// sit apart from the token model's hot code (see src/hot-sources.txt).
#include "tokens/tokens.h"

namespace morvel::tokens {

Text quote_string(Str value) {
  Text out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\x";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

namespace {

// The opening and closing characters of a delimiter; none for an invisible
// group.
Str delimiters(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "()";
    case Delimiter::Brace:
      return "{}";
    case Delimiter::Bracket:
      return "[]";
    case Delimiter::None:
      break;
  }
  return {};
}

}  // namespace

Text to_string(const TokenStream& stream, Str invisible) {
  Text out;
  bool joint = true;  // no space before the first tree
  auto space = [&] {
    if (!joint) out += ' ';
    joint = false;
  };
  walk(
      stream,
      [&](const TokenTree& group) {
        space();
        if (group.delimiter() == Delimiter::None) out += invisible;
        out += delimiters(group.delimiter()).substr(0, 1);
        joint = true;
        return true;
      },
      [&](const TokenTree& t) {
        space();
        if (t.is_punct()) {
          out += t.ch();
          joint = t.spacing() == Spacing::Joint;
          return;
        }
        if (t.is_ident() && t.is_raw()) out += "r#";
        out += t.text();
      },
      [&](const TokenTree& group) {
        if (group.delimiter() == Delimiter::None && !invisible.empty()) out += ')';
        out += delimiters(group.delimiter()).substr(1);
        joint = false;
      });
  return out;
}

Text to_string(const TokenTree& tree) {
  TokenStream s;
  s.push(tree);
  return to_string(s);
}

}  // namespace morvel::tokens
