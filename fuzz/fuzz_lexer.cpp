// The lexer on arbitrary bytes. It either refuses the text with an error
// or gives trees that, printed as text, lex again into the same trees.

#include <algorithm>
#include <string>

#include "bridge.h"

namespace {

using namespace morvel::fuzzing;

// Equal entries. A string literal may hold carriage returns only in the
// whitespace that a `\` at the end of a line skips; each lexing turns a
// CR LF pair into LF, as the compiler does with its source text, so those
// whitespace runs may shrink from one lexing to the next.
bool same_entry(const Flat& x, const Flat& y) {
  if (x.kind != Flat::Literal || y.kind != Flat::Literal) return x == y;
  auto without_cr = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  };
  return x.span == y.span && without_cr(x.text) == without_cr(y.text);
}

void one_input(std::string_view text) {
  morvel::tokens::Result<TokenStream> lexed = morvel::tokens::lex(text);
  if (!lexed) return;
  const TokenStream& first = *lexed;
  // The leading space keeps a printed `#!` from reading as a shebang line,
  // which the lexer skips only at the very start of its text.
  std::string printed(" " + to_string(first));
  morvel::tokens::Result<TokenStream> relexed = morvel::tokens::lex(printed);
  if (!relexed) {
    fault("printed trees do not lex again (" + relexed.error().message + "): " + printed);
  }
  const TokenStream& second = *relexed;
  std::vector<Flat> a = flatten(first), b = flatten(second);
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin(), same_entry)) {
    size_t k = 0;
    while (k < a.size() && k < b.size() && same_entry(a[k], b[k])) ++k;
    fault("printed trees lex differently at entry " + std::to_string(k) + ": " +
          (k < a.size() ? describe(a[k]) : "end") + " became " +
          (k < b.size() ? describe(b[k]) : "end") + " in " + printed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_one(data, size, one_input);
}
