// Start-up before any window exists: the standard key and, with arguments,
// command-line mode, on a plain state. Only when that ends in an error, or
// without arguments, does the program need a window; the window then takes
// over what start-up left (TForm1::FormCreate). A successful command-line
// run therefore never needs a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container/file_operations.h"
#include "ui/shared_state.h"

namespace brevox::detail {

// A plain state that also remembers what start-up asked of the window that
// does not exist yet.
class StartupState : public PlainSharedState {
 public:
  // Remembers the request, then fails as there is nobody to ask.
  void RequestPassword() override;
  void SetDecompressDialogFileName(const std::string& path) override { dialog_file_name_ = path; }
  // Logged, and kept for the program to print: nobody sees this log.
  void Notice(const std::string& line) override {
    notices_.push_back(line);
    PlainSharedState::Notice(line);
  }
  const std::vector<std::string>& Notices() const { return notices_; }

  bool PasswordRequested() const { return password_requested_; }
  const std::optional<std::string>& DecompressDialogFileName() const { return dialog_file_name_; }

 private:
  bool password_requested_ = false;
  std::optional<std::string> dialog_file_name_;
  std::vector<std::string> notices_;
};

struct StartupResult {
  // --help or --version: the text for standard output; nothing else ran.
  std::optional<std::string> answer;
  // Reading the standard key file failed after it was opened, or
  // BREVOX_CODEPAGE names a code page that cannot be used; command-line
  // mode did not run.
  std::optional<std::string> key_file_error;
  bool command_line_ran = false;
  // How command-line mode ended: without an error (and then with its
  // outcome), or with the text of its error.
  bool command_line_finished = false;
  FileOutcome outcome;
  std::optional<std::string> command_line_error;

  // True when the program is done without a window.
  bool Finished() const { return command_line_finished || answer.has_value(); }
  // The error that ended start-up, if any.
  std::optional<std::string> Error() const { return key_file_error ? key_file_error : command_line_error; }
};

// LoadStandardKey from beside `program_path`, then, when there are
// arguments, command-line mode on their joined path. A first argument
// "--help" or "--version" is answered instead; "--" first is dropped, so
// that `brevox -- --help` works on a file of that name.
StartupResult RunStartup(StartupState& state, const std::string& program_path, std::vector<std::string> arguments);

}  // namespace brevox::detail
