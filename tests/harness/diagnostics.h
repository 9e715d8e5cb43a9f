// rustc's JSON diagnostics, and their comparison with a fixture's
// expectations.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

namespace harness {

struct SourceSpan {
  std::string file;
  int line_start = 0;
  int column_start = 0;
  int line_end = 0;
  int column_end = 0;
};

struct Diagnostic {
  Kind kind;  // Error (also an internal compiler error) or Warn
  std::string message;
  std::string rendered;
  // The primary span, moved out of macro definitions to the call site in the
  // fixture; none when no primary span leads into the fixture.
  std::optional<SourceSpan> primary;
  std::vector<Child> children;  // help and note children
};

struct Diagnostics {
  std::vector<Diagnostic> items;  // errors and warnings, in rustc's order
  std::string unparsed;           // stderr lines that are not JSON (an ICE, say)
};

Diagnostics parse_diagnostics(std::string_view stderr_text, const std::filesystem::path& fixture);

// What differs between the expectations and the diagnostics: missing and
// unexpected errors, wrong columns, missing children. Empty when they agree.
// Warnings count only where a WARN annotation asks for one.
std::vector<std::string> compare(const std::vector<Expected>& expected,
                                 const std::vector<Diagnostic>& actual);

std::string describe(const Diagnostic& diagnostic);

}  // namespace harness
