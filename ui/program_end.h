// How the window program ends command-line mode, the same on every system.
//
// Exit status: 0 on success or an empty file, 2 when the operation refused
// and changed nothing, 1 on an error. A refusal or an error is written to
// standard error as "brevox: <text>". Started from a desktop (a file dropped
// onto the icon, "Open with", a double click) nobody reads standard error:
// the program then shows a refusal in its message box before it ends; an
// error already is shown there, by the window that comes up after it.
#pragma once

#include <optional>
#include <string>

#include "ui/error_text.h"
#include "ui/startup_run.h"

namespace brevox::detail {

inline constexpr int kExitError = 1;
inline constexpr int kExitNothingChanged = 2;

// The start both window programs make: first whether a terminal reads
// standard error (StartedFromTerminal, asked before the standard streams
// are prepared), then the streams, the clean-up of interrupted outputs, the
// test pauses, and start-up on the program's arguments.
struct ProgramStart {
  ProgramStart(int argc, char** argv);

  bool from_terminal;
  StartupState state;
  StartupResult result;
};

struct CommandLineEnd {
  int exit_status = 0;
  // The refusal to report: the log line that gave it.
  std::optional<std::string> refusal;
};

// For a start-up that finished command-line mode without an error.
CommandLineEnd FinishedCommandLine(StartupState& state, const StartupResult& result);

// Writes "brevox: <text>" and a line end to standard error, control
// characters escaped.
void ReportOnStandardError(const std::string& text);

// Writes the answer to --help or --version to standard output; the exit
// status.
int PrintAnswer(const std::string& answer);

// After start-up, with `from_terminal` telling whether standard error is
// read (StartedFromTerminal): the exit status when the program is done
// without a window (--help, --version, or command-line mode finished; a
// refusal is reported, and shown with `show_refusal` when there is no
// terminal); nothing when the window comes up, an error of start-up already
// reported on standard error. Notices of command-line mode, which nobody
// sees in the log, go to standard error.
template <typename ShowRefusal>
std::optional<int> EndStartup(StartupState& state, const StartupResult& result, bool from_terminal,
                              ShowRefusal show_refusal) {
  if (result.answer) return PrintAnswer(*result.answer);
  for (const std::string& notice : state.Notices()) ReportOnStandardError(notice);
  if (!result.Finished()) {
    if (const std::optional<std::string> error = result.Error()) ReportOnStandardError(ErrorMessageText(*error));
    return std::nullopt;
  }
  const CommandLineEnd end = FinishedCommandLine(state, result);
  if (end.refusal) {
    ReportOnStandardError(*end.refusal);
    if (!from_terminal) show_refusal(ErrorMessageText(*end.refusal));
  }
  return end.exit_status;
}

}  // namespace brevox::detail
