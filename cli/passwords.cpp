#include "cli/passwords.h"

#include "container/errors.h"
#include "container/key_file.h"
#include "container/platform/environment.h"
#include "container/platform/files.h"
#include "container/platform/terminal.h"

namespace brevox::detail::cli {
namespace {

std::string Ask(Terminal& terminal, const std::string& prompt) {
  std::optional<std::string> answer = terminal.AskHidden(prompt);
  if (!answer) throw Error("Cannot read the password from the terminal");
  return *std::move(answer);
}

}  // namespace

std::string PasswordSource::Get(bool confirm) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (password_) return *password_;
  std::string password;
  if (!password_file_.empty()) {
    // FIFOs and process substitutions too: a password need not touch a disk.
    InputFile file(password_file_, InputFile::Kinds::kAlsoStreams);
    password = ReadKeyLine(file);
  } else if (std::optional<std::string> env = EnvironmentVariable("BVX_PASSWORD")) {
    password = *std::move(env);
  } else {
    Terminal terminal;
    if (!terminal.Available()) {
      throw Error("A password is needed: use --password-file or BVX_PASSWORD (no terminal to ask on)");
    }
    std::string first = Ask(terminal, "Password: ");
    if (confirm && Ask(terminal, "Retype password: ") != first) {
      throw Error("The passwords do not match");
    }
    password = first;
  }
  if (password.empty()) throw Error("The password is empty");
  password_ = password;
  return password;
}

}  // namespace brevox::detail::cli
