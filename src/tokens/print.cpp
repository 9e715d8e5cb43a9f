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
  walk(
      stream,
      [&](const TokenTree& t) {
        if (!joint) out += ' ';
        joint = false;
        switch (t.kind()) {
          case TokenTree::Kind::Ident:
            if (t.is_raw()) out += "r#";
            out += t.text();
            break;
          case TokenTree::Kind::Literal:
            out += t.text();
            break;
          case TokenTree::Kind::Punct:
            out += t.ch();
            joint = t.spacing() == Spacing::Joint;
            break;
          case TokenTree::Kind::Group:
            if (t.delimiter() == Delimiter::None) out += invisible;
            out += delimiters(t.delimiter()).substr(0, 1);
            joint = true;
            break;
        }
        return true;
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
