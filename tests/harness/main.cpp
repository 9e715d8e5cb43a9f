// Compiles one fixture with the real rustc against the stand-in runtime and
// checks the outcome: for `ui` the exact set of errors written in the file,
// for `run-pass` a clean compile and the program's exit status and output.
//
//   morvel_harness <ui|run-pass> FILE --rustc RUSTC --deps DIR --work DIR [--selftest]
//
// DIR of --deps holds libmorvel_macros.so and <features>/libmorvel.rlib.
// Exit status: 0 passed, 1 failed, 2 the harness could not do its job,
// 77 skipped (a `//@ pending` file that still fails).

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "fixture.h"
#include "process.h"

namespace fs = std::filesystem;
using namespace harness;

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kBroken = 2;
constexpr int kSkipped = 77;

struct Options {
  std::string suite;
  fs::path file;
  std::string rustc;
  fs::path deps;
  fs::path work;
  bool selftest = false;
};

// Returns nothing for any misuse, which main answers with the usage text. An unknown option is
// taken as a positional argument and so upsets the count checked at the end.
std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's own index, so the value is not seen again as an argument. It is taken as it
    // stands, even if it begins with `--`.
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--rustc" || a == "--deps" || a == "--work") {
      auto v = next();
      if (!v) return std::nullopt;
      if (a == "--rustc") o.rustc = *v;
      // Made absolute, like the other paths, because the commands run in the work directory, where
      // a relative path would lead elsewhere.
      if (a == "--deps") o.deps = fs::absolute(*v);
      if (a == "--work") o.work = fs::absolute(*v);
    } else if (a == "--selftest") {
      o.selftest = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || o.rustc.empty() || o.deps.empty() || o.work.empty())
    return std::nullopt;
  o.suite = positional[0];
  o.file = fs::absolute(positional[1]);
  if (o.suite != "ui" && o.suite != "run-pass") return std::nullopt;
  return o;
}

// rustc accepts only letters, digits and underscores in a crate name, so `foo-bar` becomes
// `foo_bar`. Two stems can end up with the same name.
std::string crate_name(const std::string& stem) {
  std::string name = stem;
  for (char& c : name) {
    // The cast is needed because isalnum is undefined for negative char values, which bytes
    // outside ASCII can have.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Long outputs are cut in the middle: the start shows what ran, the end how it
// ended.
std::string clip(const std::string& text, size_t limit = 12000) {
  // With the default limit, a text of 15000 bytes keeps its first and last 6000 and reports 3000
  // as cut. The note itself comes on top of the limit.
  if (text.size() <= limit) return text;
  return text.substr(0, limit / 2) + "\n[... " + std::to_string(text.size() - limit) +
         " bytes cut ...]\n" + text.substr(text.size() - limit / 2);
}

// Every line of `text` indented; the first may start with a bullet instead.
std::string indent(const std::string& text, const std::string& first = "    ") {
  std::string out;
  size_t start = 0;
  // Ends each line with a newline, even if the last one had none, and adds no empty line after a
  // final newline. An empty text stays empty.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += (start == 0 ? first : std::string("    ")) + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

std::string exit_text(const ProcessResult& r) {
  // The time limit is tested first, so a program killed for running too long is reported as that
  // and not by its signal. The code field holds a signal number or an exit status, depending on
  // signaled.
  if (r.timed_out) return "timed out and was killed";
  if (r.signaled) return "was killed by signal " + std::to_string(r.code);
  return "exited with status " + std::to_string(r.code);
}

// Compiles the fixture once per edition, runs the result for `run-pass`, and collects the failures
// in one report. It owns its options and its fixture.
class Runner {
 public:
  Runner(Options options, Fixture fixture) : o_(std::move(options)), f_(std::move(fixture)) {}

  // Runs every edition; true when all passed. What went wrong is in report().
  bool run() {
    bool ok = true;
    // run_edition stands on the left of && so that later editions still run after a failure and
    // add to the report.
    for (const std::string& edition : f_.editions) ok = run_edition(edition) && ok;
    return ok;
  }

  // Stays empty as long as every edition passes, since run_edition writes to it only when it has
  // problems.
  const std::string& report() const { return report_; }

 private:
  // The `features` value picks the directory of the runtime library, while the macro library is
  // shared by all of them.
  std::vector<std::string> rustc_command(const std::string& edition, const fs::path& work) const {
    const std::string crate = crate_name(f_.stem);
    std::vector<std::string> cmd{o_.rustc,
                                 f_.path.string(),
                                 "--edition",
                                 edition,
                                 "--crate-name",
                                 crate,
                                 "--error-format=json",
                                 "--extern",
                                 "morvel=" + (o_.deps / f_.features / "libmorvel.rlib").string(),
                                 "--extern",
                                 "morvel_macros=" + (o_.deps / "libmorvel_macros.so").string(),
                                 "-L",
                                 "dependency=" + o_.deps.string()};
    if (f_.test) cmd.push_back("--test");
    if (f_.deny_warnings) {
      cmd.push_back("-D");
      cmd.push_back("warnings");
    }
    // A `ui` fixture needs only its diagnostics, so metadata is enough and nothing is linked. For
    // `run-pass` the output path must stay the one run_edition starts as the program.
    if (o_.suite == "ui") {
      cmd.push_back("--emit=metadata");
      cmd.push_back("-o");
      cmd.push_back((work / ("lib" + crate + ".rmeta")).string());
    } else {
      cmd.push_back("-o");
      cmd.push_back((work / crate).string());
    }
    // The fixture's own flags come last, after everything the harness sets.
    cmd.insert(cmd.end(), f_.compile_flags.begin(), f_.compile_flags.end());
    return cmd;
  }

  bool run_edition(const std::string& edition) {
    // One directory per edition keeps the outputs of one from overwriting those of another.
    const fs::path work = o_.work / ("edition" + edition);
    fs::create_directories(work);
    const std::vector<std::string> cmd = rustc_command(edition, work);
    ProcessResult compiled = run_process(cmd, work, "rustc", std::chrono::seconds(300));
    // A process that cannot be started says nothing about the fixture, so it is thrown and ends in
    // status 2 instead of a failed test.
    if (!compiled.started) throw std::runtime_error(compiled.error);
    Diagnostics diags = parse_diagnostics(compiled.err, f_.path);

    std::vector<std::string> problems = compare(f_.expected, diags.items);
    const bool errors = std::any_of(diags.items.begin(), diags.items.end(),
                                    [](const Diagnostic& d) { return d.kind == Kind::Error; });
    // A compile that was killed or ran out of time is a problem whatever it reported. A plain
    // non-zero status is one only when no error was parsed; otherwise compare has already judged
    // the errors.
    if (compiled.timed_out || compiled.signaled || (compiled.code != 0 && !errors)) {
      problems.push_back("rustc " + exit_text(compiled) + " without reporting an error");
    } else if (compiled.code == 0 && errors) {
      problems.push_back("rustc reported errors but exited with status 0");
    }

    std::optional<ProcessResult> ran;
    // The program runs only after a compile that ended with status 0. Otherwise `ran` stays empty
    // and the report leaves out the program's part.
    if (o_.suite == "run-pass" && compiled.code == 0 && !compiled.signaled && !compiled.timed_out) {
      std::vector<std::string> program{(work / crate_name(f_.stem)).string()};
      program.insert(program.end(), f_.run_args.begin(), f_.run_args.end());
      ran = run_process(program, work, "run", std::chrono::seconds(120));
      if (!ran->started) throw std::runtime_error(ran->error);
      const bool exited = !ran->timed_out && !ran->signaled;
      // `run-fail` wants an ordinary exit with a non-zero status, such as the 101 of a Rust panic.
      // Death by a signal or a timeout does not count as the expected failure.
      if (f_.run_fail && !(exited && ran->code != 0)) {
        problems.push_back("the program should fail with a non-zero status but " + exit_text(*ran));
      } else if (!f_.run_fail && !(exited && ran->code == 0)) {
        problems.push_back("the program " + exit_text(*ran));
      }
      for (const std::string& want : f_.check_stdout) {
        if (!has_line_containing(ran->out, want))
          problems.push_back("no line of stdout contains: " + want);
      }
      program_line_ = shell_line(program);
    }

    if (problems.empty()) return true;
    report_ += "==== " + f_.path.string() + " (edition " + edition + ")\n";
    report_ += "rustc command (in " + work.string() + "):\n" + indent(shell_line(cmd));
    report_ += "problems:\n";
    for (const std::string& p : problems) report_ += indent(p, "  - ");
    // The reported diagnostics are joined before clipping, so the limit holds for all of them
    // together and not for each.
    std::string rendered;
    for (const Diagnostic& d : diags.items) rendered += d.rendered;
    if (!rendered.empty()) report_ += "diagnostics:\n" + indent(clip(rendered));
    if (!diags.unparsed.empty())
      report_ += "rustc's other output:\n" + indent(clip(diags.unparsed));
    if (ran) {
      report_ += "program (" + program_line_ + ") " + exit_text(*ran) + "\n";
      if (!ran->out.empty()) report_ += "stdout:\n" + indent(clip(ran->out));
      if (!ran->err.empty()) report_ += "stderr:\n" + indent(clip(ran->err));
    }
    return false;
  }

  // Searches line by line, so a text that would match only across a line break is not found.
  static bool has_line_containing(const std::string& text, const std::string& want) {
    size_t start = 0;
    // At the end of the text, end becomes its size and start goes one past it, which stops the
    // loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (text.substr(start, end - start).find(want) != std::string::npos) return true;
      start = end + 1;
    }
    return false;
  }

  Options o_;
  Fixture f_;
  std::string report_;
  std::string program_line_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: morvel_harness <ui|run-pass> FILE --rustc RUSTC --deps DIR --work DIR "
                 "[--selftest]\n";
    return kBroken;
  }
  try {
    Fixture fixture = load_fixture(options->file, options->selftest);
    // Refused before anything is compiled, as a mistake in the file and not a failed test.
    if (options->suite == "run-pass" && !fixture.expected.empty()) {
      std::cerr << options->file.string()
                << ": run-pass files take no //~ annotations: they must compile cleanly\n";
      return kBroken;
    }
    const bool selftest = options->selftest;
    // These are copied because the fixture is moved into the runner below.
    const std::optional<std::string> pending = fixture.pending;
    const std::vector<std::string> wanted = fixture.selftest_expect;
    Runner runner(*options, std::move(fixture));
    const bool ok = runner.run();
    std::cout << runner.report();

    // A self-test is decided before `pending` is looked at, so a pending line has no effect on it.
    if (selftest) {
      // A harness self-test passes when the harness finds the faults the
      // fixture plants, and names each of them.
      if (ok) {
        std::cout << "FAILED: the harness found nothing wrong with a fixture full of faults\n";
        return kFailed;
      }
      bool all = true;
      for (const std::string& w : wanted) {
        // The search covers the whole report, including the commands and rustc's own output, not
        // only the list of problems.
        if (runner.report().find(w) == std::string::npos) {
          std::cout << "FAILED: the report does not mention: " << w << "\n";
          all = false;
        }
      }
      if (all) std::cout << "ok: the harness reported every planted fault\n";
      return all ? kPassed : kFailed;
    }
    // A pending fixture that passes counts as failed, so that its directive is taken out once it
    // no longer applies.
    if (pending) {
      if (ok) {
        std::cout << "FAILED: " << options->file.string()
                  << " passes now: remove the `//@ pending` line (" << *pending << ")\n";
        return kFailed;
      }
      std::cout << "SKIPPED (pending: " << *pending << ")\n";
      return kSkipped;
    }
    std::cout << (ok ? "ok\n" : "FAILED\n");
    return ok ? kPassed : kFailed;
  } catch (const std::exception& e) {
    // Errors in the fixture's directives or annotations and processes that did not start all
    // arrive here.
    std::cerr << "harness error: " << e.what() << "\n";
    return kBroken;
  }
}
