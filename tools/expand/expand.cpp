// morvel_expand: runs one macro of the table on source text, through the C
// ABI the compiler calls, and prints what comes back. The quickest way to
// look at an expansion without rustc; the cross-platform checks run it over
// a table of cases (tests/cross/) on every target they build it for.
//
//   morvel_expand [--spans] ROW ARGS ITEM   the attribute rows
//   morvel_expand [--spans] ROW INPUT       the select_priv_* rows
//   morvel_expand --cases FILE              every case of a table (see below)
//
// ARGS, ITEM and INPUT are source text, or @FILE to read a file (@- reads
// standard input). Every input tree gets a span of its own, numbered in
// source order from 1 (0 is the call site); `$( ... )` stands for an
// invisible group, as the compiler hands over a `macro_rules!` fragment, and
// is printed back so. Prints the output stream as text, or the panic
// message; `--spans` adds a line with the span of every output tree in the
// same order, as the number of the input tree whose span it carries. Exit
// status: 0 tokens, 1 panic, 2 bad usage, unreadable or unlexable input,
// malformed output.
//
// The table: cases separated by blank lines, one `key: value` per line, a
// line starting with a space or tab continuing the value above; `#` starts
// a comment line. Keys: `case` (the name), `row`, `args` and `item` (the
// attribute rows) or `input` (the others), `expect` (`tokens` or `panic`)
// and any number of `contains` (text the output or message must contain).
// Each case prints `== NAME (ROW): tokens|panic`, the text and the spans
// line; a case that does not meet its expectations is reported on standard
// error and makes the exit status 1.
//
// A tool beside the core, not part of it: it uses the C++ library freely.
// Of the core it calls the lexer directly, for the input's trees; the
// expansion itself reports through the C ABI's status.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "frame.h"
#include "support/fake_host.h"
#include "support/numbered.h"
#include "tokens/lex.h"
#include "tokens/tokens.h"

namespace {

using morvel::tokens::TokenStream;
using morvel::tokens::TokenTree;

using Attribute = morvel::testing::AttributeEntry;
using FunctionLike = morvel::testing::FunctionEntry;

struct Row {
  const char* name;
  Attribute attribute;
  FunctionLike function_like;
};

constexpr Row rows[] = {
    {"main", morvel_main, nullptr},
    {"main_rt", morvel_main_rt, nullptr},
    {"test", morvel_test, nullptr},
    {"test_rt", morvel_test_rt, nullptr},
    {"main_fail", morvel_main_fail, nullptr},
    {"test_fail", morvel_test_fail, nullptr},
    {"select_priv_declare_output_enum", nullptr, morvel_select_priv_declare_output_enum},
    {"select_priv_clean_pattern", nullptr, morvel_select_priv_clean_pattern},
};

const Row* find_row(const std::string& name) {
  for (const Row& row : rows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "morvel_expand: %s\n", what.c_str());
  std::exit(2);
}

// Standard input and output carry bytes as they are: no CRLF on Windows.
void binary_stdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string read_file(const std::string& path) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) fail("cannot open " + path);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  bool error = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  if (error) fail("cannot read " + path);
  return out;
}

// An argument: text as it is, or @FILE.
std::string source_argument(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '@' ? read_file(arg.substr(1)) : arg;
}

// Malformed output ends the run: the compiler would reject it too.
class ExitOnFault final : public morvel::testing::TakeRules {
 public:
  [[noreturn]] void fail(const std::string& what) const override {
    ::fail("malformed output: " + what);
  }
};

struct Expansion {
  bool panicked = false;
  std::string text;   // the output stream, or the panic message
  std::string spans;  // the span of every output tree, in source order
};

TokenStream lex(const std::string& source, uint32_t& next_span) {
  morvel::tokens::Result<TokenStream> input = morvel::testing::input_from_text(source, next_span);
  if (!input) fail("input does not lex: " + std::string(input.error().message.view()));
  return std::move(*input);
}

// `second` is the item of an attribute row; function-like rows take `first`.
Expansion expand(const Row& row, const std::string& first, const std::string& second) {
  uint32_t next_span = 1;
  TokenStream a = lex(first, next_span);
  morvel::testing::Expansion out =
      row.attribute != nullptr
          ? morvel::testing::expand(row.attribute, a, lex(second, next_span), ExitOnFault{})
          : morvel::testing::expand(row.function_like, a, ExitOnFault{});
  Expansion e;
  if (out.status == MorvelPanic) {
    e.panicked = true;
    e.text = out.message;
    return e;
  }
  e.text = std::string(morvel::tokens::to_string(out.tokens, "$(").view());
  for (uint32_t id : morvel::testing::span_ids(out.tokens)) {
    if (!e.spans.empty()) e.spans += ' ';
    e.spans += std::to_string(id);
  }
  return e;
}

void print(const Expansion& e, bool spans) {
  std::fwrite(e.text.data(), 1, e.text.size(), stdout);
  std::fputc('\n', stdout);
  if (spans && !e.panicked) std::printf("spans: %s\n", e.spans.c_str());
}

// ---------------------------------------------------------------------------
// The table of cases

struct Case {
  int line = 0;  // where the case starts, for messages
  std::string name, row, args, item, input, expect;
  std::vector<std::string> contains;
};

// The keys with one value; `contains` may come many times.
constexpr std::pair<const char*, std::string Case::*> fields[] = {
    {"case", &Case::name}, {"row", &Case::row},     {"args", &Case::args},
    {"item", &Case::item}, {"input", &Case::input}, {"expect", &Case::expect},
};

std::vector<Case> parse_cases(const std::string& table, const std::string& path) {
  std::vector<Case> cases;
  bool open = false;  // a case is being read
  std::string* last = nullptr;
  size_t pos = 0;
  for (int line_no = 1; pos < table.size(); ++line_no) {
    size_t end = table.find('\n', pos);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto where = [&] { return path + ":" + std::to_string(line_no) + ": "; };
    if (line.find_first_not_of(" \t") == std::string::npos) {
      open = false;
      last = nullptr;
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == ' ' || line[0] == '\t') {
      if (last == nullptr) fail(where() + "continuation line without a key above");
      *last += '\n';
      *last += line.substr(line.find_first_not_of(" \t"));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) fail(where() + "expected `key: value`");
    std::string key = line.substr(0, colon);
    size_t start = line.find_first_not_of(" \t", colon + 1);
    std::string value = start == std::string::npos ? "" : line.substr(start);
    if (!open) {
      cases.emplace_back();
      cases.back().line = line_no;
      open = true;
    }
    Case& c = cases.back();
    last = nullptr;
    if (key == "contains") {
      last = &c.contains.emplace_back();
    }
    for (const auto& [name, member] : fields) {
      if (key == name) last = &(c.*member);
    }
    if (last == nullptr) fail(where() + "unknown key `" + key + "`");
    *last = value;
  }
  return cases;
}

int run_cases(const std::string& path) {
  std::vector<Case> cases = parse_cases(read_file(path), path);
  int status = 0;
  for (const Case& c : cases) {
    std::string where = path + ":" + std::to_string(c.line) + ": case `" + c.name + "`: ";
    if (c.name.empty()) fail(where + "no `case:` name");
    const Row* row = find_row(c.row);
    if (row == nullptr) fail(where + "unknown row `" + c.row + "`");
    bool attribute = row->attribute != nullptr;
    if (attribute ? !c.input.empty() : !c.args.empty() || !c.item.empty()) {
      fail(where + (attribute ? "an attribute row takes `args` and `item`"
                              : "a function-like row takes `input`"));
    }
    if (c.expect != "tokens" && c.expect != "panic") {
      fail(where + "`expect` must be `tokens` or `panic`");
    }
    Expansion e = attribute ? expand(*row, c.args, c.item) : expand(*row, c.input, "");
    std::printf("== %s (%s): %s\n", c.name.c_str(), c.row.c_str(), e.panicked ? "panic" : "tokens");
    print(e, true);
    if (e.panicked != (c.expect == "panic")) {
      std::fprintf(stderr, "%sexpected %s, got %s\n", where.c_str(), c.expect.c_str(),
                   e.panicked ? "a panic" : "tokens");
      status = 1;
    }
    for (const std::string& text : c.contains) {
      if (e.text.find(text) == std::string::npos) {
        std::fprintf(stderr, "%sthe output does not contain: %s\n", where.c_str(), text.c_str());
        status = 1;
      }
    }
  }
  std::fflush(stdout);
  return status;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: morvel_expand [--spans] ROW ARGS ITEM   (main, main_rt, test, test_rt,\n"
               "                                               main_fail, test_fail)\n"
               "       morvel_expand [--spans] ROW INPUT       (select_priv_declare_output_enum,\n"
               "                                               select_priv_clean_pattern)\n"
               "       morvel_expand --cases FILE\n"
               "ARGS, ITEM and INPUT are source text, or @FILE (@- for standard input).\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  binary_stdio();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--cases") return run_cases(args[1]);
  bool spans = !args.empty() && args[0] == "--spans";
  if (spans) args.erase(args.begin());
  if (args.empty()) usage();
  const Row* row = find_row(args[0]);
  if (row == nullptr) fail("unknown row `" + args[0] + "`");
  if (args.size() != (row->attribute != nullptr ? 3u : 2u)) usage();
  Expansion e = expand(*row, source_argument(args[1]),
                       args.size() == 3 ? source_argument(args[2]) : std::string());
  print(e, spans);
  return e.panicked ? 1 : 0;
}
