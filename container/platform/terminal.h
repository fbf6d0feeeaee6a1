// The user's terminal (a console on Windows): asking for a password without
// showing it, and how wide a line is.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace brevox::detail {

// The controlling terminal, opened for a prompt (not standard input or
// output, which may carry data).
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // False when the process has no terminal to ask on.
  bool Available() const;

  // Shows `prompt`, reads one line without echoing it, and ends the line.
  // The terminal's settings come back however the prompt ends, an
  // interruption included. Nothing when reading fails.
  std::optional<std::string> AskHidden(const std::string& prompt);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

// True when the person who started the program can read what it writes to
// standard error: on POSIX the process has a controlling terminal; on
// Windows whoever started it gave it a standard error (a console, a file, a
// pipe). A program started from a desktop (a file dropped onto its icon,
// "Open with", a double click) has neither. On Windows it must be asked
// before PrepareStandardStreams, which gives a missing stream the null
// device.
bool StartedFromTerminal();

// Columns of the terminal standard error is on; 80 when it cannot tell.
unsigned StandardErrorColumns();

}  // namespace brevox::detail
