#include "cli/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "container/platform/environment.h"

namespace brevox::detail::cli {
namespace {

// Why standard output first failed (errno), 0 while it has not; an error
// shows at some later write of its buffer, so it is caught at the first.
std::atomic<int> stdout_error{0};

void NoteStandardOutputError() {
  int none = 0;
  if (std::ferror(stdout)) stdout_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

}  // namespace

void PrintLine(const std::string& line) {
  WriteText(stdout, line + "\n");
  NoteStandardOutputError();
}

std::optional<std::string> StandardOutputError() {
  std::fflush(stdout);
  NoteStandardOutputError();
  const int err = stdout_error.load();
  if (err == 0) return std::nullopt;
  // A C library error number, on every system.
  return std::string("Cannot write standard output: ") + std::strerror(err);
}

void PrintMessage(const std::string& message) {
  std::fflush(stdout);
  WriteText(stderr, "bvx: " + message + "\n");
}

}  // namespace brevox::detail::cli
