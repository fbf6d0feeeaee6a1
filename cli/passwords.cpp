#include "cli/passwords.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "container/errors.h"
#include "container/key_file.h"
#include "container/posix/files.h"
#include "container/posix/temp_file_cleanup.h"

namespace brevox::cli {
namespace {

// Echo off for as long as it lives; the settings come back however the
// prompt ends, a signal included.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    guard_.emplace(fd_, saved_);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (guard_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  std::optional<TerminalSettingsGuard> guard_;
};

class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Available() const { return fd_ >= 0 && ::isatty(fd_); }

  // Reads one line with echo switched off.
  std::string Ask(const std::string& prompt) {
    Say(prompt);
    std::string line;
    ssize_t got;
    {
      const EchoOff quiet(fd_);
      char c;
      while ((got = ::read(fd_, &c, 1)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || c == '\n') break;
        line.push_back(c);
      }
    }
    Say("\n");
    if (got < 0) throw Error("Cannot read the password from the terminal");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  void Say(const std::string& text) { [[maybe_unused]] const ssize_t ignored = ::write(fd_, text.data(), text.size()); }
  int fd_;
};

}  // namespace

std::string PasswordSource::Get(bool confirm) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (password_) return *password_;
  std::string password;
  if (!password_file_.empty()) {
    // FIFOs and process substitutions too: a password need not touch a disk.
    InputFile file(password_file_, InputFile::Kinds::kAlsoStreams);
    password = ReadKeyLine(file);
  } else if (const char* env = std::getenv("BVX_PASSWORD"); env != nullptr) {
    password = env;
  } else {
    Terminal terminal;
    if (!terminal.Available()) {
      throw Error("A password is needed: use --password-file or BVX_PASSWORD (no terminal to ask on)");
    }
    std::string first = terminal.Ask("Password: ");
    if (confirm && terminal.Ask("Retype password: ") != first) {
      throw Error("The passwords do not match");
    }
    password = first;
  }
  if (password.empty()) throw Error("The password is empty");
  password_ = password;
  return password;
}

}  // namespace brevox::cli
