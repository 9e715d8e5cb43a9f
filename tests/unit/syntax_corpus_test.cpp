// Real-world Rust: the sources of a few crates that Debian ships, lexed and
// searched for function signatures, attributes, patterns and expressions,
// each of which must parse and print back to the very tokens it came from.
//
// The crates come from Debian's packages (see `corpus_crates` for the list);
// without them the test is skipped. Nothing of them is built or linked: they
// are only read as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/item.h"
#include "syntax/pat.h"
#include "syntax/ty.h"
#include "tokens/lex.h"

namespace morvel::syntax {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view registry = "/usr/share/cargo/registry";
// Installed by `apt-get install librust-serde-dev librust-regex-syntax-dev
// librust-itertools-dev librust-rand-core-dev librust-syn-dev` (either and
// proc-macro2 come with them).
constexpr std::array<std::string_view, 7> corpus_crates = {
    "serde", "regex-syntax", "itertools", "syn", "rand_core", "either", "proc-macro2",
};

// The directory `<registry>/<name>-<version>` of a crate, or empty.
fs::path find_crate(std::string_view name) {
  // With an error code, a registry that does not exist gives an empty range instead of an
  // exception, and the caller sees the crate as missing.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(registry, ec)) {
    const std::string dir = e.path().filename().string();
    // A digit must follow the dash, so `serde` takes `serde-1.0` and not `serde-derive-1.0`. The
    // length test comes first because it makes the two indexes below valid. If several versions
    // are there, the first one the iterator gives is used.
    if (dir.size() > name.size() + 1 && dir.compare(0, name.size(), name) == 0 &&
        dir[name.size()] == '-' && std::isdigit(static_cast<unsigned char>(dir[name.size() + 1]))) {
      return e.path();
    }
  }
  return {};
}

size_t count_tokens(const TokenStream& s) {
  size_t n = 0;
  // A group counts as one plus its contents: `f(a, b)` is 5, from `f`, the group, `a`, the comma
  // and `b`.
  for (const TokenTree& t : s) n += 1 + (t.is_group() ? count_tokens(t.stream()) : 0);
  return n;
}

// Totals for the run, shared by the scanners of each file. A count goes up after the printed
// tokens have matched, so an item that fails shows up in `failures` alone; `files` counts those
// that lexed.
struct Tally {
  size_t files = 0;
  size_t signatures = 0;
  size_t attributes = 0;
  size_t patterns = 0;
  size_t expressions = 0;
  std::vector<std::string> failures;
};

// Walks a stream tree by tree and, where a token starts something it knows, hands the index to a
// check. Each check parses from there with its own cursor and leaves the walk where it was, except
// for attributes, which are stepped over. Groups are entered afterwards, so an expression inside a
// checked one is checked again by itself. The tally is held by reference and must outlive the
// scanner.
class Scanner {
 public:
  Scanner(Tally& tally, std::string file) : tally_(tally), file_(std::move(file)) {}

  void scan(const TokenStream& s, bool in_paren) {
    for (size_t i = 0; i < s.size(); ++i) {
      const TokenTree& t = s[i];
      const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
      if (t.is_punct('#') && next) {
        const bool inner = next->is_punct('!');
        const TokenTree* bracket = inner ? (i + 2 < s.size() ? &s[i + 2] : nullptr) : next;
        if (bracket && bracket->is_group(Delimiter::Bracket)) {
          // Attributes are taken whole: their contents are not code.
          i += check_attributes(s, i, inner) - 1;
          // The step above stops on the last tree taken and the loop's own `++i` passes it. For
          // `#[a] #[b] fn` at index 0, 4 trees are taken, `i` becomes 3 and then 4, which is `fn`.
          continue;
        }
      }
      if (is_macro_bang(s, i)) {
        // The arguments of a macro are its own language: skip them.
        while (i + 1 < s.size() && !s[i + 1].is_group()) ++i;
        ++i;
        continue;
      }
      // The name is required because `fn(u8) -> u8` is a type, not a signature.
      if (t.is_ident("fn") && next && next->is_ident()) check_signature(s, i);
      if (t.is_ident("let")) check_let(s, i);
      if (t.is_ident("match")) check_match(s, i);
      if (t.is_ident("if") || t.is_ident("while")) check_condition(s, i);
      if (in_paren && starts_closure(s, i)) check_closure(s, i);
      if (t.is_group()) scan(t.stream(), t.is_group(Delimiter::Parenthesis));
    }
  }

 private:
  static Cursor at(const TokenStream& s, size_t i) {
    Cursor c(s);
    for (size_t k = 0; k < i; ++k) c.next_tree();
    return c;
  }

  void fail(std::string_view what, const TokenStream& s, size_t i, std::string_view why) {
    TokenStream near;
    for (size_t k = i; k < s.size() && k < i + 12; ++k) near.push(s[k]);
    std::string text(tokens::to_string(near));
    if (text.size() > 160) text = text.substr(0, 160) + "...";
    tally_.failures.push_back(file_ + ": " + std::string(what) + ": " + std::string(why) + ": " +
                              text);
  }

  // Printing must give back the consumed tokens, as many and the same.
  bool same(std::string_view what, const TokenStream& s, size_t i, const TokenStream& printed,
            const TokenStream& consumed) {
    // The count is compared too, to catch a difference in grouping that the text might not show.
    if (tokens::to_string(printed) == tokens::to_string(consumed) &&
        count_tokens(printed) == count_tokens(consumed)) {
      return true;
    }
    fail(what, s, i, "printed as `" + tokens::to_string(printed) + "`");
    return false;
  }

  // `name!(...)` and `macro_rules! name {...}`.
  static bool is_macro_bang(const TokenStream& s, size_t i) {
    if (!s[i].is_punct('!') || i == 0 || !s[i - 1].is_ident()) return false;
    if (s[i].spacing() == Spacing::Joint) return false;  // `!=`
    const TokenTree& name = s[i - 1];
    // A raw name such as `r#if` is an identifier and may name a macro.
    if (!name.is_raw() && is_keyword(name.text())) return false;  // `if !(a)`
    if (i + 1 >= s.size()) return false;
    if (s[i + 1].is_group()) return true;
    return name.is_ident("macro_rules") && i + 2 < s.size() && s[i + 2].is_group();
  }

  // Returns how many trees to step over, at least 1, so that the caller's subtraction cannot send
  // the walk back. One call takes a run of adjacent attributes of the same style. After a parse
  // error it is the length of one attribute: 3 for `#![...]`, 2 for `#[...]`.
  size_t check_attributes(const TokenStream& s, size_t i, bool inner) {
    Cursor c = at(s, i);
    const Cursor start = c;
    auto attrs = inner ? parse_inner_attributes(c) : parse_outer_attributes(c);
    if (!attrs) {
      fail("attribute", s, i, attrs.error().message);
      return inner ? 3 : 2;
    }
    TokenStream printed;
    for (const Attribute& a : *attrs) print(a, printed);
    TokenStream consumed = start.tokens_until(c);
    if (same("attribute", s, i, printed, consumed)) tally_.attributes += attrs->size();
    return std::max<size_t>(consumed.size(), 1);
  }

  void check_signature(const TokenStream& s, size_t fn) {
    // Back over the qualifiers that belong to the signature.
    size_t i = fn;
    // For `pub const unsafe extern "C" fn f()` the walk goes back to `const` and stops at `pub`.
    // The ABI string is passed together with the `extern` in front of it, as a literal by itself
    // is no qualifier.
    while (i > 0) {
      const TokenTree& q = s[i - 1];
      if (q.is_ident("const") || q.is_ident("async") || q.is_ident("unsafe") ||
          q.is_ident("extern") || q.is_ident("safe")) {
        --i;
      } else if (q.is_literal() && i >= 2 && s[i - 2].is_ident("extern")) {
        i -= 2;
      } else {
        break;
      }
    }
    Cursor c = at(s, i);
    const Cursor start = c;
    auto sig = parse_signature(c);
    if (!sig) return fail("signature", s, i, sig.error().message);
    const TokenTree* after = c.peek();
    // A parser that stopped early would still print back just what it took, so the next token has
    // to be the body or `;`.
    if (!after || !(after->is_group(Delimiter::Brace) || after->is_punct(';'))) {
      return fail("signature", s, i, "stopped before the body");
    }
    TokenStream printed;
    print(*sig, printed);
    if (same("signature", s, i, printed, start.tokens_until(c))) ++tally_.signatures;
  }

  // A pattern at `c`; on success `c` is past it.
  bool check_pattern(const TokenStream& s, size_t i, Cursor& c, bool single) {
    const Cursor start = c;
    // `single` is for closure parameters, where a `|` closes the list and must not join another
    // alternative.
    auto pat = single ? parse_pat_single(c) : parse_pat_multi(c);
    if (!pat) {
      fail("pattern", s, i, pat.error().message);
      return false;
    }
    TokenStream printed;
    print(*pat, printed);
    if (!same("pattern", s, i, printed, start.tokens_until(c))) return false;
    ++tally_.patterns;
    return true;
  }

  // An expression at `c` that must end where `ends` says; `c` goes past it.
  template <class Parse, class Ends>
  bool check_expr(const TokenStream& s, size_t i, Cursor& c, Parse parse, Ends ends) {
    const Cursor start = c;
    auto e = parse(c);
    if (!e) {
      fail("expression", s, i, e.error().message);
      return false;
    }
    // Asked before printing: an expression cut short would print back correctly and hide the
    // error.
    if (!ends(c)) {
      fail("expression", s, i, "stopped before `" + tokens::to_string(*c.peek()) + "`");
      return false;
    }
    TokenStream printed;
    print(*e, printed);
    if (!same("expression", s, i, printed, start.tokens_until(c))) return false;
    ++tally_.expressions;
    return true;
  }

  void check_let(const TokenStream& s, size_t i) {
    Cursor c = at(s, i + 1);
    if (!check_pattern(s, i, c, false)) return;
    const bool condition =
        i > 0 && (s[i - 1].is_ident("if") || s[i - 1].is_ident("while") || s[i - 1].is_punct('&'));
    if (condition) {
      // The scrutinee is checked with its whole `if` or `while`.
      if (!c.peek_punct("=")) fail("pattern", s, i, "not followed by `=`");
      return;
    }
    // peek_punct(":") also matches the first half of `::`, so that case is ruled out.
    if (c.peek_punct(":") && !c.peek_punct("::")) {
      c.next();
      if (auto ty = parse_type(c); !ty) return fail("type", s, i, ty.error().message);
    }
    if (c.eat_punct(";")) return;
    if (!c.eat_punct("=")) return fail("let", s, i, "no `=`, `:` or `;` after the pattern");
    // The value runs up to `;`, or up to `else` in a `let ... else`.
    check_expr(
        s, i, c, [](Cursor& c) { return parse_expr(c); },
        [](const Cursor& c) { return c.peek_punct(";") || c.peek_keyword("else"); });
  }

  // First in a block or an arm, or after a `;` or a block: where an
  // expression that ends with a block ends there.
  static bool statement_position(const TokenStream& s, size_t i) {
    // An arm's `=>` is two tokens, `=` with joint spacing and then `>`.
    const TokenTree* prev = i > 0 ? &s[i - 1] : nullptr;
    return !prev || prev->is_punct(';') || prev->is_group(Delimiter::Brace) ||
           (prev->is_punct('>') && i >= 2 && s[i - 2].is_punct('=') &&
            s[i - 2].spacing() == Spacing::Joint);
  }

  // `if` and `while` where an expression begins (not a match guard), with
  // their conditions and `let` chains.
  void check_condition(const TokenStream& s, size_t i) {
    const bool stmt = statement_position(s, i);
    const bool value = i > 0 && s[i - 1].is_punct('=') && s[i - 1].spacing() == Spacing::Alone;
    // An `else if` returns here too: its `if` follows an identifier, and it belongs to the
    // expression that the first `if` begins.
    if (!stmt && !value) return;
    Cursor c = at(s, i);
    check_expr(
        s, i, c, [stmt](Cursor& c) { return stmt ? parse_expr_stmt(c) : parse_expr(c); },
        [](const Cursor&) { return true; });
  }

  void check_match(const TokenStream& s, size_t i) {
    const bool stmt = statement_position(s, i);
    Cursor whole = at(s, i);
    // The whole expression is parsed first; the parts are then parsed again so that each pattern
    // is compared with its own tokens.
    if (!check_expr(
            s, i, whole, [stmt](Cursor& c) { return stmt ? parse_expr_stmt(c) : parse_expr(c); },
            [](const Cursor&) { return true; })) {
      return;
    }
    // The scrutinee, then the arms' patterns one by one.
    Cursor c = at(s, i + 1);
    // After `match a` the brace opens the arms, so `a {` must not be read as a struct literal.
    if (!check_expr(
            s, i, c, [](Cursor& c) { return parse_expr_no_struct(c); },
            [](const Cursor& c) { return c.peek() && c.peek()->is_group(Delimiter::Brace); })) {
      return;
    }
    // `in` begins as a copy and is then set to the inside of the braces. The result of group is
    // not tested because the end condition above has found a brace group.
    Cursor in = c;
    c.group(Delimiter::Brace, in);
    if (!parse_inner_attributes(in)) return fail("match", s, i, "inner attributes");
    while (!in.eof()) {
      if (!parse_outer_attributes(in)) return fail("match", s, i, "arm attributes");
      if (!check_pattern(s, i, in, false)) return;
      if (in.eat_keyword("if") && !parse_expr(in)) return fail("match", s, i, "guard");
      if (!in.eat_punct("=>")) return fail("match", s, i, "no `=>` after the pattern");
      // Parsed as a statement so that a body `{ ... }` ends at its brace, and a next arm such as
      // `(x, y) =>` is not taken for a call on it.
      auto body = parse_expr_stmt(in);
      if (!body) return fail("match", s, i, body.error().message);
      // The comma may be left out after a block-like body and after the last arm.
      if (!in.eat_punct(",") && !is_block_like(*body) && !in.eof()) {
        return fail("match", s, i, "no `,` after an arm");
      }
    }
  }

  // `|` or `move |` first in a parenthesised list or after a comma there.
  static bool starts_closure(const TokenStream& s, size_t i) {
    // In `(a | b)` the bar follows `a`, so it is an operator and not a closure.
    if (i > 0 && !s[i - 1].is_punct(',')) return false;
    size_t k = i;
    if (s[k].is_ident("move")) ++k;
    return k < s.size() && s[k].is_punct('|');
  }

  void check_closure(const TokenStream& s, size_t i) {
    Cursor c = at(s, i);
    check_expr(
        s, i, c, [](Cursor& c) { return parse_expr(c); },
        [](const Cursor& c) { return c.eof() || c.peek_punct(","); });
    // The parameters' patterns.
    Cursor p = at(s, i);
    p.eat_keyword("move");
    if (p.eat_punct("||")) return;
    p.next();  // `|`
    // Tested at the top too, so that `|a, b,|` with a trailing comma ends here.
    while (!p.eat_punct("|")) {
      if (!parse_outer_attributes(p)) return fail("closure", s, i, "parameter attributes");
      if (!check_pattern(s, i, p, true)) return;
      if (p.peek_punct(":") && !p.peek_punct("::")) {
        p.next();
        if (auto ty = parse_type(p); !ty) return fail("closure", s, i, ty.error().message);
      }
      if (p.eat_punct("|")) break;
      if (!p.eat_punct(",")) return fail("closure", s, i, "no `,` or `|` after a parameter");
    }
  }

  Tally& tally_;
  std::string file_;
};

TEST(SyntaxCorpus, RealCratesParseAndPrintBack) {
  std::vector<fs::path> roots;
  std::string missing;
  for (std::string_view name : corpus_crates) {
    fs::path root = find_crate(name);
    if (root.empty()) {
      missing += (missing.empty() ? "" : ", ") + std::string(name);
    } else {
      roots.push_back(root);
    }
  }
  if (!missing.empty()) {
    GTEST_SKIP() << "crate sources not installed under " << registry << ": " << missing
                 << " (apt-get install librust-serde-dev librust-regex-syntax-dev "
                    "librust-itertools-dev librust-rand-core-dev librust-syn-dev)";
  }

  Tally tally;
  for (const fs::path& root : roots) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && e.path().extension() == ".rs") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the failures listed first the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string name = fs::relative(file, registry).string();
      tokens::Result<TokenStream> s = tokens::lex(text.str());
      if (!s) {
        tally.failures.push_back(std::string(name + ": does not lex: " + s.error().message));
        continue;
      }
      ++tally.files;
      Scanner(tally, name).scan(*s, false);
    }
  }

  std::printf("corpus: %zu files, %zu signatures, %zu attributes, %zu patterns, %zu expressions\n",
              tally.files, tally.signatures, tally.attributes, tally.patterns, tally.expressions);
  RecordProperty("files", static_cast<int>(tally.files));
  RecordProperty("signatures", static_cast<int>(tally.signatures));
  RecordProperty("attributes", static_cast<int>(tally.attributes));
  RecordProperty("patterns", static_cast<int>(tally.patterns));
  RecordProperty("expressions", static_cast<int>(tally.expressions));
  // A scan that finds nothing would pass for the wrong reason.
  EXPECT_GT(tally.signatures, 0u);
  EXPECT_GT(tally.attributes, 0u);
  EXPECT_GT(tally.patterns, 0u);
  EXPECT_GT(tally.expressions, 0u);
  std::string first;
  // At most 15 are printed, with the full count in front.
  for (size_t i = 0; i < tally.failures.size() && i < 15; ++i) first += tally.failures[i] + "\n";
  EXPECT_TRUE(tally.failures.empty()) << tally.failures.size() << " failures, the first:\n"
                                      << first;
}

}  // namespace
}  // namespace morvel::syntax
