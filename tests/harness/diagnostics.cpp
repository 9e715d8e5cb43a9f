/*
 * Turns what rustc wrote to stderr into errors and warnings, and checks them against the
 * annotations of a fixture. parse_diagnostics takes one JSON object per line, drops the closing
 * summaries and traces the primary span back into the fixture, so that macro errors get a line the
 * annotations can name. compare pairs annotations with diagnostics one to one, then looks at the
 * help and note children of each pair and at the errors left over. Both work on plain values and
 * share no state.
 */
#include "diagnostics.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace harness {

namespace {

using nlohmann::json;

// Both sides of the file comparison go through here, so that a symlink or a `..` does not make one
// file look like two. A path that does not exist is accepted, and on failure the name comes back
// unchanged instead of an exception.
std::string canonical(const std::string& file) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(file, ec);
  return ec ? file : p.string();
}

// A missing key gives an empty name or 0. The file name stays as rustc wrote it; only the
// comparison in in_fixture uses the canonical form.
SourceSpan to_span(const json& s) {
  return SourceSpan{s.value("file_name", std::string()), s.value("line_start", 0),
                    s.value("column_start", 0), s.value("line_end", 0), s.value("column_end", 0)};
}

// The span itself when it lies in the fixture, else the first call site of its
// expansion backtrace that does.
std::optional<SourceSpan> in_fixture(const json& span, const std::string& fixture) {
  const json* s = &span;
  while (s != nullptr && s->is_object()) {
    if (canonical(s->value("file_name", std::string())) == fixture) return to_span(*s);
    auto expansion = s->find("expansion");
    // The outermost code has no expansion (absent or null), so the walk ends here.
    if (expansion == s->end() || !expansion->is_object()) break;
    auto call_site = expansion->find("span");
    s = call_site == expansion->end() ? nullptr : &*call_site;
  }
  return std::nullopt;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// rustc's closing summaries, which are not diagnostics of their own.
bool is_summary(const json& d, const std::string& message) {
  // A diagnostic that points at code is kept whatever it says; the wording, such as "aborting due
  // to 2 previous errors", counts only when there are no spans.
  auto spans = d.find("spans");
  if (spans != d.end() && spans->is_array() && !spans->empty()) return false;
  return message.rfind("aborting due to", 0) == 0 || ends_with(message, "warning emitted") ||
         ends_with(message, "warnings emitted");
}

// Writes the notation of the annotations: columns 5 to 9 on one line give {5-9}, and an end two
// lines further down gives {5-+2:9}.
std::string columns_of(const SourceSpan& s) {
  std::string text = "{" + std::to_string(s.column_start) + "-";
  if (s.line_end != s.line_start) text += "+" + std::to_string(s.line_end - s.line_start) + ":";
  return text + std::to_string(s.column_end) + "}";
}

// The end line is compared as a distance from the start line, as the annotation states it.
bool same_columns(const Columns& c, const SourceSpan& s) {
  return c.start == s.column_start && c.end == s.column_end &&
         c.end_line == s.line_end - s.line_start;
}

// A `//~?` annotation matches only a diagnostic with no place in the fixture; it does not stand
// for any line.
bool same_place(const Expected& e, const Diagnostic& d) {
  if (!e.line) return !d.primary;
  return d.primary && d.primary->line_start == *e.line;
}

}  // namespace

Diagnostics parse_diagnostics(std::string_view stderr_text, const std::filesystem::path& fixture) {
  Diagnostics out;
  const std::string fixture_path = canonical(fixture.string());
  std::istringstream lines{std::string(stderr_text)};
  std::string line;
  while (std::getline(lines, line)) {
    json d = json::parse(line, nullptr, false);
    // Parsing is told not to throw, so bad input comes back as a discarded value. Such lines are
    // kept for the report, since they may be the only trace of a compiler crash.
    if (d.is_discarded() || !d.is_object() || !d.contains("level")) {
      out.unparsed += line + "\n";
      continue;
    }
    const std::string level = d.value("level", std::string());
    const std::string message = d.value("message", std::string());
    Kind kind;
    // A prefix test, because the level of an internal compiler error is longer than the plain word
    // "error".
    if (level.rfind("error", 0) == 0) {
      kind = Kind::Error;
    } else if (level == "warning") {
      kind = Kind::Warn;
    } else {
      continue;  // failure-note and the like
    }
    if (is_summary(d, message)) continue;
    Diagnostic diag{kind,
                    level == "error" ? message : level + ": " + message,
                    d["rendered"].is_string() ? d["rendered"].get<std::string>() : std::string(),
                    std::nullopt,
                    {}};
    // Indexing inserts null for a missing key, so absent and null lists both become empty arrays
    // and the loops below need no checks of their own.
    if (!d["spans"].is_array()) d["spans"] = json::array();
    if (!d["children"].is_array()) d["children"] = json::array();
    for (const json& s : d["spans"]) {
      if (s.value("is_primary", false)) {
        diag.primary = in_fixture(s, fixture_path);
        break;
      }
    }
    for (const json& c : d["children"]) {
      const std::string child_level = c.value("level", std::string());
      if (child_level == "help" || child_level == "note") {
        // The annotation line is 0 because this child comes from rustc and is written nowhere in
        // the fixture.
        diag.children.push_back(Child{child_level == "help" ? Kind::Help : Kind::Note,
                                      c.value("message", std::string()), 0});
      }
    }
    out.items.push_back(std::move(diag));
  }
  return out;
}

std::string describe(const Diagnostic& d) {
  std::string text(kind_name(d.kind));
  if (d.primary) {
    text += " at line " + std::to_string(d.primary->line_start) + " " + columns_of(*d.primary);
  } else {
    text += " with no line in the fixture";
  }
  text += ": " + d.message;
  for (const Child& c : d.children)
    text += "\n      " + std::string(kind_name(c.kind)) + " " + c.message;
  return text;
}

std::vector<std::string> compare(const std::vector<Expected>& expected,
                                 const std::vector<Diagnostic>& actual) {
  std::vector<std::string> problems;
  // match[i] is the index of the diagnostic paired with expected[i], or -1. With taken, it keeps a
  // diagnostic from serving two annotations: two equal errors on one line need two annotations.
  std::vector<int> match(expected.size(), -1);
  std::vector<bool> taken(actual.size(), false);

  // First pair up the annotations that agree in everything, then let the
  // rest agree without their columns, so that a wrong column range is
  // reported as such and not as one missing and one unexpected error.
  for (int strict = 1; strict >= 0; --strict) {
    for (size_t i = 0; i < expected.size(); ++i) {
      if (match[i] >= 0) continue;
      const Expected& e = expected[i];
      for (size_t j = 0; j < actual.size(); ++j) {
        const Diagnostic& d = actual[j];
        if (taken[j] || d.kind != e.kind || d.message != e.message || !same_place(e, d)) continue;
        // An annotation without columns is content with kind, line and message, so it can pair up
        // in the strict round already.
        if (strict && e.columns && (!d.primary || !same_columns(*e.columns, *d.primary))) continue;
        match[i] = static_cast<int>(j);
        taken[j] = true;
        // If the annotation says {5-9} and rustc reports {5-12}, the strict round leaves both free
        // and this round pairs them, giving a single problem.
        if (!strict && e.columns) {
          problems.push_back("wrong columns for " + describe(e) + "\n    reported " +
                             (d.primary ? columns_of(*d.primary) : std::string("no span")));
        }
        break;
      }
    }
  }

  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    if (match[i] < 0) {
      std::string problem = "missing " + describe(e);
      // Lists every diagnostic with the same kind and message as a hint, which shows at once when
      // only the line is wrong.
      for (const Diagnostic& d : actual) {
        if (d.kind == e.kind && d.message == e.message) {
          problem += "\n    (reported as " + describe(d) + ")";
        }
      }
      problems.push_back(problem);
      continue;
    }
    const Diagnostic& d = actual[match[i]];
    // Children are looked up without regard to order and are not used up. Those that rustc reports
    // beyond the annotated ones are no problem.
    for (const Child& want : e.children) {
      bool found = false;
      for (const Child& have : d.children) {
        found = found || (have.kind == want.kind && have.message == want.message);
      }
      if (!found) {
        std::string problem = "missing " + std::string(kind_name(want.kind)) + " " + want.message +
                              " (line " + std::to_string(want.annotation_line) + ") on " +
                              describe(e) + "\n    reported " + describe(d);
        problems.push_back(problem);
      }
    }
  }

  // Warnings left over are passed over here. Under `-D warnings` rustc reports them as errors, and
  // then they do count.
  for (size_t j = 0; j < actual.size(); ++j) {
    if (!taken[j] && actual[j].kind == Kind::Error) {
      problems.push_back("unexpected " + describe(actual[j]));
    }
  }
  return problems;
}

}  // namespace harness
