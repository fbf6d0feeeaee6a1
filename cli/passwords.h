// Where bvx gets a password: --password-file (its first line, by the line
// rule of key files: CR, LF or byte 26 ends it), else the environment
// variable BVX_PASSWORD, else the terminal without echo. Never from the
// command line, never echoed, never printed. The password is text; its
// bytes in the code page are the key (TextPolicy).
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace brevox::detail::cli {

class PasswordSource {
 public:
  explicit PasswordSource(std::string password_file) : password_file_(std::move(password_file)) {}

  // The password, asked at most once per run; `confirm` asks twice on the
  // terminal and requires both answers to match. Throws Error when
  // there is no password to be had.
  std::string Get(bool confirm);

 private:
  std::mutex mutex_;
  std::string password_file_;
  std::optional<std::string> password_;
};

}  // namespace brevox::detail::cli
