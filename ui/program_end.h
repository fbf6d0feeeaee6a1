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

#include "ui/startup_run.h"

namespace brevox::detail {

inline constexpr int kExitError = 1;
inline constexpr int kExitNothingChanged = 2;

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

}  // namespace brevox::detail
