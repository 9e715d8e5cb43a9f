// A test file: its `//@` directives and its `//~` expectations.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harness {

enum class Kind { Error, Warn, Help, Note };

std::string_view kind_name(Kind kind);

struct Columns {
  int start = 0;     // column on the start line
  int end_line = 0;  // lines from the start line to the end line
  int end = 0;       // column on the end line
};

struct Child {
  Kind kind;  // Help or Note
  std::string message;
  int annotation_line;  // where the annotation is written
};

struct Expected {
  Kind kind;                       // Error or Warn
  std::optional<int> line;         // none for `//~?`
  std::optional<Columns> columns;  // only when written
  std::string message;
  std::vector<Child> children;
  int annotation_line;
};

struct Fixture {
  std::filesystem::path path;
  std::string stem;
  std::string features = "both";
  std::vector<std::string> editions{"2021"};
  std::vector<std::string> compile_flags;
  std::vector<std::string> run_args;
  std::vector<std::string> check_stdout;
  std::vector<std::string> selftest_expect;
  bool deny_warnings = false;
  bool test = false;
  bool run_fail = false;
  std::optional<std::string> pending;
  std::vector<Expected> expected;
};

// Reads and checks the file. Throws std::runtime_error, naming the line, on a
// directive or annotation it does not understand.
Fixture load_fixture(const std::filesystem::path& path, bool selftest);

std::string describe(const Expected& expected);

}  // namespace harness
