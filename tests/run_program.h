// Runs a program as a child process, for tests of the real executables.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace brevox::testing {

struct ProgramResult {
  int exit_status = -1;  // -1 when the program died of a signal
  int signal = 0;
  std::string out;
  std::string err;
};

inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Runs `program` with `arguments` in `directory`, feeding `input` on
// standard input, in a session of its own (so without a terminal). `environment` entries of
// the form NAME=VALUE are added; NAME alone (no '=') removes NAME.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& directory,
                                const std::vector<std::string>& environment = {},
                                const std::string& input = {}) {
  char out_template[] = "/tmp/brevox-out-XXXXXX";
  char err_template[] = "/tmp/brevox-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  int in_pipe[2];
  if (::pipe(in_pipe) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: nothing can prompt on /dev/tty
    ::dup2(in_pipe[0], 0);
    ::close(in_pipe[1]);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    for (const std::string& entry : environment) {
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t ignored = ::write(in_pipe[1], input.data(), input.size());
  }
  ::close(in_pipe[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = ReadAllFrom(out_fd);
  result.err = ReadAllFrom(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  ::unlink(out_template);
  ::unlink(err_template);
  return result;
}

}  // namespace brevox::testing
