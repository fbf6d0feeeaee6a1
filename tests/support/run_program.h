// Runs a program as a child process, for tests of the real executables.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace brevox::detail::test {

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

// Runs in the child between fork and exec, after the working directory and
// the environment are set: resource limits, user ids. It may call _exit.
using ChildSetup = std::function<void()>;

// A started child; Wait() collects its status and output.
class StartedProgram {
 public:
  // Starts `program` with `arguments` in `directory`, in a session of its
  // own (so without a terminal). `environment` entries
  // of the form NAME=VALUE are added; NAME alone (no '=') removes NAME.
  // `setup` runs in the child just before the program starts.
  StartedProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment = {}, const ChildSetup& setup = {}) {
    out_fd_ = ::mkstemp(out_path_);
    err_fd_ = ::mkstemp(err_path_);
    int in_pipe[2];
    if (out_fd_ < 0 || err_fd_ < 0 || ::pipe(in_pipe) != 0) std::abort();

    std::vector<std::string> env_strings = EnvironmentWith(environment);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (setup) {
      pid_ = ::fork();
      if (pid_ == 0) {
        ::setsid();  // no controlling terminal: nothing can prompt on /dev/tty
        ::dup2(in_pipe[0], 0);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        ::dup2(out_fd_, 1);
        ::dup2(err_fd_, 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        setup();
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
      }
    } else {
      // Without a set-up step posix_spawn avoids copying this process's
      // page tables, which is slow for a sanitizer build's huge mappings.
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
      posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
      posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
      posix_spawn_file_actions_adddup2(&actions, err_fd_, 2);
      posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal
      if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
    }
    if (pid_ < 0) std::abort();
    ::close(in_pipe[0]);
    in_fd_ = in_pipe[1];
  }
  // A child nobody waited for (a test that stopped early) is killed.
  ~StartedProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t Pid() const { return pid_; }

  // Writes `input` to the program's standard input and closes it.
  void SendInput(const std::string& input) {
    if (in_fd_ < 0) return;
    if (!input.empty()) {
      [[maybe_unused]] const ssize_t ignored = ::write(in_fd_, input.data(), input.size());
    }
    ::close(in_fd_);
    in_fd_ = -1;
  }

  ProgramResult Wait() {
    SendInput({});
    ProgramResult result;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    ::lseek(out_fd_, 0, SEEK_SET);
    ::lseek(err_fd_, 0, SEEK_SET);
    result.out = ReadAllFrom(out_fd_);
    result.err = ReadAllFrom(err_fd_);
    ::close(out_fd_);
    ::close(err_fd_);
    ::unlink(out_path_);
    ::unlink(err_path_);
    return result;
  }

 private:
  // This process's environment without the programs' own settings (a
  // developer's password or code page must not reach the tests), with
  // `changes` applied.
  static std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) result.emplace_back(*e);
    std::vector<std::string> all = {"BVX_PASSWORD", "BREVOX_CODEPAGE", "BREVOX_TEST_PAUSE", "BREVOX_TEST_CLOCK_OFFSET",
                                    "BREVOX_TEST_NAMED_OUTPUTS"};
    all.insert(all.end(), changes.begin(), changes.end());
    for (const std::string& change : all) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(result, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
      if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
  }

  char out_path_[32] = "/tmp/brevox-out-XXXXXX";
  char err_path_[32] = "/tmp/brevox-err-XXXXXX";
  int out_fd_ = -1;
  int err_fd_ = -1;
  int in_fd_ = -1;
  pid_t pid_ = -1;
};

// Waits until a program started with BREVOX_TEST_PAUSE=<point> stops itself
// there; false when it ended (or was stopped otherwise) first.
inline bool WaitUntilPaused(const StartedProgram& program) {
  int status = 0;
  while (::waitpid(program.Pid(), &status, WUNTRACED) < 0 && errno == EINTR) {}
  return WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP;
}

// Sends `signal` to a paused program, lets it go on and waits for its end.
inline ProgramResult SignalAndContinue(StartedProgram& program, int signal) {
  ::kill(program.Pid(), signal);
  ::kill(program.Pid(), SIGCONT);
  return program.Wait();
}

// Runs `program` to its end; see StartedProgram for the arguments.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& directory, const std::vector<std::string>& environment = {},
                                const std::string& input = {}, const ChildSetup& setup = {}) {
  StartedProgram child(program, arguments, directory, environment, setup);
  child.SendInput(input);
  return child.Wait();
}

}  // namespace brevox::detail::test
