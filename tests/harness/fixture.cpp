/*
 * Reads a test file line by line into a Fixture: lines starting with `//@` set how it is compiled
 * and run, and `//~` marks add the diagnostics it must produce. load_fixture owns the Fixture and
 * hands it to directive and annotation, which fill it in place. The order of lines matters, since
 * a HELP or NOTE joins the last ERROR or WARN read before it. Whatever cannot be understood ends
 * the load with an exception, so that a misspelt line cannot quietly weaken a test.
 */
#include "fixture.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness {

namespace {

// Stripping \r as well makes files with CRLF line ends read the same. A blank text gives an empty
// string.
std::string trim(std::string_view text) {
  const char* space = " \t\r\n";
  size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(space);
  return std::string(text.substr(begin, end - begin + 1));
}

// Splits at white space and knows no quoting, so a single flag or argument cannot contain a space.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// Being noreturn, it can end a branch that leaves a variable unset, as the unknown kind in
// annotation does.
[[noreturn]] void fail(const Fixture& f, int line, const std::string& what) {
  throw std::runtime_error(f.path.string() + ":" + std::to_string(line) + ": " + what);
}

// The whole text must be one number: an empty text, "12x" and "+3" fail in from_chars or at the
// end check, and "-3" fails the sign check.
bool parse_int(std::string_view text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Handles the text after `//@`, either `name` or `name: value`. Only the first colon separates, so
// `check-stdout: a: b` looks for "a: b".
void directive(Fixture& f, int line, std::string_view body, bool selftest) {
  std::string name;
  std::optional<std::string> value;
  size_t colon = body.find(':');
  if (colon == std::string_view::npos) {
    name = trim(body);
  } else {
    name = trim(body.substr(0, colon));
    value = trim(body.substr(colon + 1));
  }
  // An absent value and an empty one are told apart: this check refuses both, while no_value
  // refuses even a bare colon, as in `test:`.
  auto need_value = [&] {
    if (!value || value->empty()) fail(f, line, "`//@ " + name + "` needs a value");
    return *value;
  };
  auto no_value = [&] {
    if (value) fail(f, line, "`//@ " + name + "` takes no value");
  };
  auto check_edition = [&](const std::string& e) {
    if (e != "2015" && e != "2018" && e != "2021" && e != "2024")
      fail(f, line, "unknown edition `" + e + "`");
  };

  if (name == "features") {
    // The value is also the name of the directory below --deps from which the runner takes the
    // runtime library, hence the fixed choice.
    f.features = need_value();
    if (f.features != "both" && f.features != "rt" && f.features != "none")
      fail(f, line, "features must be `both`, `rt` or `none`");
  } else if (name == "edition") {
    std::string e = need_value();
    check_edition(e);
    // Replaces the list, which starts as 2021 alone, so the last `edition` or `editions` line
    // wins.
    f.editions = {e};
  } else if (name == "editions") {
    f.editions = words(need_value());
    for (const std::string& e : f.editions) check_edition(e);
  } else if (name == "compile-flags") {
    // Flags and arguments add up over several lines, in file order.
    for (std::string& w : words(need_value())) f.compile_flags.push_back(std::move(w));
  } else if (name == "run-args") {
    for (std::string& w : words(need_value())) f.run_args.push_back(std::move(w));
  } else if (name == "check-stdout") {
    // Kept whole, inner spaces included: each line of this kind is one text to look for.
    f.check_stdout.push_back(need_value());
  } else if (name == "deny-warnings") {
    no_value();
    f.deny_warnings = true;
  } else if (name == "test") {
    no_value();
    f.test = true;
  } else if (name == "run-fail") {
    no_value();
    f.run_fail = true;
  } else if (name == "pending") {
    f.pending = need_value();
  } else if (name == "selftest-expect" && selftest) {
    // Outside a self-test this name falls through to the unknown directives and is refused.
    f.selftest_expect.push_back(need_value());
  } else {
    fail(f, line, "unknown directive `//@ " + name + "`");
  }
}

// `{c1-c2}` or `{c1-+n:c2}`.
Columns parse_columns(const Fixture& f, int line, std::string_view text) {
  // `5-9` gives start 5, end_line 0 and end 9. `5-+2:9` gives start 5, end_line 2 and end 9, so
  // the range ends at column 9 two lines below its start.
  Columns c;
  size_t dash = text.find('-');
  if (dash == std::string_view::npos || !parse_int(text.substr(0, dash), c.start))
    fail(f, line, "column range must read {c1-c2} or {c1-+n:c2}");
  std::string_view rest = text.substr(dash + 1);
  if (!rest.empty() && rest[0] == '+') {
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos || !parse_int(rest.substr(1, colon - 1), c.end_line) ||
        !parse_int(rest.substr(colon + 1), c.end))
      fail(f, line, "column range must read {c1-c2} or {c1-+n:c2}");
  } else if (!parse_int(rest, c.end)) {
    fail(f, line, "column range must read {c1-c2} or {c1-+n:c2}");
  }
  return c;
}

// Takes the text after `//~`: an optional place, a kind, an optional column range and a message,
// in that order.
void annotation(Fixture& f, int line, std::string_view body) {
  std::optional<int> target = line;
  size_t pos = 0;
  if (pos < body.size() && body[pos] == '?') {
    target.reset();
    ++pos;
  } else {
    while (pos < body.size() && body[pos] == '^') {
      *target -= 1;
      ++pos;
    }
  }
  // Without this, a mixed mark such as `//~^?` would be read as part of the kind.
  if (pos < body.size() && body[pos] != ' ' && body[pos] != '\t')
    fail(f, line, "expected a space after `//~`, `//~^` or `//~?`");
  std::string_view rest = body.substr(pos);
  size_t kind_begin = rest.find_first_not_of(" \t");
  if (kind_begin == std::string_view::npos) fail(f, line, "`//~` needs a kind and a message");
  rest = rest.substr(kind_begin);
  size_t kind_end = rest.find_first_of(" \t");
  std::string_view word = rest.substr(0, kind_end);
  // With no blank after the kind, kind_end is npos, which substr would not accept as a start.
  rest = kind_end == std::string_view::npos ? std::string_view() : rest.substr(kind_end);

  Kind kind;
  if (word == "ERROR") {
    kind = Kind::Error;
  } else if (word == "WARN") {
    kind = Kind::Warn;
  } else if (word == "HELP") {
    kind = Kind::Help;
  } else if (word == "NOTE") {
    kind = Kind::Note;
  } else {
    fail(f, line, "unknown kind `" + std::string(word) + "` (ERROR, WARN, HELP or NOTE)");
  }

  std::string message = trim(rest);
  std::optional<Columns> columns;
  // A leading brace always opens a column range. A message that itself begins with a brace
  // therefore needs a range before it.
  if (!message.empty() && message[0] == '{') {
    size_t close = message.find('}');
    if (close == std::string::npos) fail(f, line, "unclosed column range");
    if (kind == Kind::Help || kind == Kind::Note)
      fail(f, line, "HELP and NOTE take no column range");
    columns = parse_columns(f, line, std::string_view(message).substr(1, close - 1));
    message = trim(std::string_view(message).substr(close + 1));
  }
  if (message.empty()) fail(f, line, "`//~ " + std::string(word) + "` needs a message");
  if (target && *target < 1) fail(f, line, "`//~^` points above the first line");

  // The parent is the latest ERROR or WARN in the file, whatever line the carets point at; the
  // target of a child is not stored.
  if (kind == Kind::Help || kind == Kind::Note) {
    if (f.expected.empty()) fail(f, line, "HELP or NOTE with no ERROR or WARN before it");
    f.expected.back().children.push_back(Child{kind, message, line});
    return;
  }
  f.expected.push_back(Expected{kind, target, columns, message, {}, line});
}

}  // namespace

// The switch has no default, which lets a compiler warn when a new Kind is not handled. The last
// return serves only values outside the enum.
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Error:
      return "ERROR";
    case Kind::Warn:
      return "WARN";
    case Kind::Help:
      return "HELP";
    case Kind::Note:
      return "NOTE";
  }
  return "?";
}

// Uses the notation of the annotations, so the text can be compared with the fixture by eye.
// Columns appear only if they were written.
std::string describe(const Expected& e) {
  std::string text(kind_name(e.kind));
  text += e.line ? " at line " + std::to_string(*e.line) : std::string(" with no line");
  if (e.columns) {
    text += " {" + std::to_string(e.columns->start) + "-";
    if (e.columns->end_line != 0) text += "+" + std::to_string(e.columns->end_line) + ":";
    text += std::to_string(e.columns->end) + "}";
  }
  return text + ": " + e.message;
}

Fixture load_fixture(const std::filesystem::path& path, bool selftest) {
  Fixture f;
  f.path = path;
  f.stem = path.stem().string();
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::string_view view = text;
    size_t first = view.find_first_not_of(" \t");
    // A directive must be the first thing on its line, and such a line is not searched for `//~`.
    if (first != std::string_view::npos && view.substr(first, 3) == "//@") {
      directive(f, line, view.substr(first + 3), selftest);
      continue;
    }
    // An annotation may follow code on the same line. Only the first mark counts, and all that
    // follows it belongs to that annotation.
    size_t mark = view.find("//~");
    if (mark != std::string_view::npos) annotation(f, line, view.substr(mark + 3));
  }
  return f;
}

}  // namespace harness
