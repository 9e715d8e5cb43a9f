/*
 * Starts a command with fork and execvp, waits for it under a time limit and returns its exit
 * state with the text it wrote. The child sends its output to two files, and the parent reads them
 * back through read_file only once the child is reaped. A setup or exec failure comes back over a
 * pipe instead, so it can't be mistaken for an exit code of the command.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace harness {

// A file that can't be opened yields an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    // An empty argument counts as not plain, so it appears as '' instead of vanishing. A quote
    // inside quotes closes them, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    bool plain = !arg.empty() && arg.find_first_not_of(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                     "0123456789_-+=/.,:@%") == std::string::npos;
    if (plain) {
      line += arg;
      continue;
    }
    line += '\'';
    for (char c : arg) {
      if (c == '\'') {
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& tag, std::chrono::seconds limit) {
  ProcessResult result;
  const std::filesystem::path out_path = cwd / (tag + ".stdout");
  const std::filesystem::path err_path = cwd / (tag + ".stderr");

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Reports a failed exec through a close-on-exec pipe: the parent reads
  // either nothing (exec succeeded) or the errno.
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    close(status_pipe[0]);
    close(status_pipe[1]);
    return result;
  }
  if (pid == 0) {
    setpgid(0, 0);
    int fail = 0;
    if (chdir(cwd.c_str()) != 0) fail = errno;
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) fail = fail ? fail : errno;
    if (fail == 0) {
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execvp(args[0], args.data());
      fail = errno;
    }
    ssize_t ignored = write(status_pipe[1], &fail, sizeof fail);
    (void)ignored;
    _exit(127);
  }
  // While the parent still held this write end, the read below would never see end of file after a
  // successful exec.
  close(status_pipe[1]);
  int exec_errno = 0;
  ssize_t got = read(status_pipe[0], &exec_errno, sizeof exec_errno);
  close(status_pipe[0]);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result.error = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The negative pid addresses the process group the child made with setpgid, so its own
      // children die too. The waitpid after it reaps the child and fills status, which then
      // reports SIGKILL.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A full errno arrived, so the child exited before running the command; started stays false.
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    result.error = "cannot run " + argv[0] + ": " + std::strerror(exec_errno);
    return result;
  }
  result.started = true;
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.code = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace harness
