// The real brevox executable as the tests run it: no display, optionally as
// another user or under resource limits, and helpers to judge what a run
// left behind.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail::test {

inline const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

#ifdef BREVOX_PROGRAM
inline ProgramResult RunBrevox(const std::vector<std::string>& arguments, const std::string& cwd,
                               const std::string& program = BREVOX_PROGRAM, const ChildSetup& setup = {}) {
  return RunProgram(program, arguments, cwd, kNoDisplay, {}, setup);
}
#endif

// The tests run as root, whom permission bits do not stop; cases about
// permissions run the program as this unprivileged user instead.
inline constexpr uid_t kNobody = 65534;

inline void BecomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
}

// A program copied where any user may run it: the build folder may sit below
// one that only its owner can enter (a fresh clone in a private temporary
// folder, say).
class ProgramForAnyUser {
 public:
  explicit ProgramForAnyUser(const std::string& program)
      : path_(dir_ / std::filesystem::path(program).filename().string()) {
    namespace fs = std::filesystem;
    fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(program, path_);
  }
  const std::string& Path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

inline ChildSetup LimitFileSize(rlim_t bytes) {
  return [bytes] {
    const struct rlimit limit { bytes, bytes };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
  };
}

// An error as the program reports it: one line "brevox: <text>".
inline bool IsOneMessageLine(const std::string& err) {
  return err.rfind("brevox: ", 0) == 0 && err.size() > 9 && err.back() == '\n' && err.find('\n') == err.size() - 1;
}

}  // namespace brevox::detail::test
