#include "ui/startup_run.h"

#include <exception>

#include "ui/startup.h"

namespace brevox::detail {

void StartupState::RequestPassword() {
  password_requested_ = true;
  PlainSharedState::RequestPassword();
}

StartupResult RunStartup(StartupState& state, const std::string& program_path,
                         const std::vector<std::string>& arguments) {
  StartupResult result;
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
