// Runs a child process with its output captured in files.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

struct ProcessResult {
  bool started = false;    // false: could not fork or exec (see `error`)
  bool timed_out = false;  // killed after the time limit
  bool signaled = false;   // ended by a signal (`code` holds it)
  int code = 0;            // exit status, or the signal number
  std::string out;         // everything the child wrote to stdout
  std::string err;         // ... and to stderr
  std::string error;       // why it did not start
};

// Runs `argv` in `cwd`, stdout and stderr going to files in `cwd` (named by
// `tag`) so that a large output never blocks the child. The child gets its own
// process group; on timeout the whole group is killed.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& tag, std::chrono::seconds limit);

// `argv` as one shell-pasteable line, for failure reports.
std::string shell_line(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);

}  // namespace harness
