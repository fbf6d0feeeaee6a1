#include "ui/startup_run.h"

#include <exception>

#include "ui/startup.h"

namespace brevox::detail {

void StartupState::RequestPassword() {
  password_requested_ = true;
  PlainSharedState::RequestPassword();
}

namespace {

constexpr char kHelp[] =
    "Usage: brevox [FILE]\n"
    "Without FILE, open the window. With FILE, compress it into FILE.bvx, or, when\n"
    "its path ends in .bvx or .BVX, recreate the original beside it under its\n"
    "stored name and time; then delete the source and exit. A path split at\n"
    "spaces into several arguments is joined again.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         take what follows as the path, even when it begins with --\n"
    "\n"
    "Exit status: 0 done (or an empty file), 2 refused with nothing changed,\n"
    "1 an error (printed as \"brevox: ...\"). See also bvx(1) for scripts.\n";

}  // namespace

StartupResult RunStartup(StartupState& state, const std::string& program_path, std::vector<std::string> arguments) {
  StartupResult result;
  if (!arguments.empty() && arguments.front() == "--help") {
    result.answer = kHelp;
    return result;
  }
  if (!arguments.empty() && arguments.front() == "--version") {
    result.answer = std::string("brevox ") + BREVOX_VERSION + "\n";
    return result;
  }
  if (!arguments.empty() && arguments.front() == "--") arguments.erase(arguments.begin());
  try {
    // An unusable BREVOX_CODEPAGE is reported here, before any file.
    state.Text();
    LoadStandardKey(state, program_path);
  } catch (const std::exception& e) {
    result.key_file_error = e.what();
    return result;
  }
  state.SetTargetDirectory({});
  if (arguments.empty()) return result;

  result.command_line_ran = true;
  try {
    result.outcome = RunCommandLine(state, JoinArguments(arguments));
    result.command_line_finished = true;
  } catch (const std::exception& e) {
    result.command_line_error = e.what();
  }
  return result;
}

}  // namespace brevox::detail
