#include "container/platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "container/platform/posix/terminal_guard.h"

namespace brevox::detail {
namespace {

// Echo off for as long as it lives; the settings come back however the
// prompt ends, a signal included.
class EchoOff {
 public:
  EchoOff(int fd, const std::string& prompt) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    guard_.emplace(fd_, saved_, quiet, prompt);
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!guard_) return;
    guard_->Ending();
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  std::optional<TerminalSettingsGuard> guard_;
};

void Say(int fd, const std::string& text) {
  [[maybe_unused]] const ssize_t ignored = ::write(fd, text.data(), text.size());
}

}  // namespace

struct Terminal::Handles {
  int fd;
};

Terminal::Terminal() : handles_(new Handles{::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)}) {}

Terminal::~Terminal() {
  if (handles_->fd >= 0) ::close(handles_->fd);
}

bool Terminal::Available() const { return handles_->fd >= 0 && ::isatty(handles_->fd); }

bool StartedFromTerminal() { return Terminal().Available(); }

std::optional<std::string> Terminal::AskHidden(const std::string& prompt) {
  const int fd = handles_->fd;
  Say(fd, prompt);
  std::string line;
  ssize_t got;
  {
    const EchoOff quiet(fd, prompt);
    char c;
    while ((got = ::read(fd, &c, 1)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || c == '\n') break;
      line.push_back(c);
    }
  }
  Say(fd, "\n");
  if (got < 0) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

unsigned StandardErrorColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace brevox::detail
