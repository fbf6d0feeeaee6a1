#include "ui/program_end.h"

#include <cstdio>

#include "container/platform/environment.h"
#include "container/platform/fd_io.h"
#include "container/platform/paths.h"
#include "container/platform/temp_file_cleanup.h"
#include "container/platform/terminal.h"
#include "container/platform/test_pause.h"
#include "container/text_policy.h"

namespace brevox::detail {

ProgramStart::ProgramStart(int argc, char** argv) : from_terminal(StartedFromTerminal()) {
  PrepareStandardStreams();
  RemoveTemporaryFilesOnInterrupt("brevox");
  AllowTestPauses();
  result = RunStartup(state, ProgramPath(), CommandLineArguments(argc, argv));
}

CommandLineEnd FinishedCommandLine(StartupState& state, const StartupResult& result) {
  if (!result.outcome || *result.outcome == Refusal::kEmpty) return {};
  // Refused without changing anything ("Checksum ERROR", "Existing file
  // ... is same or newer!", "This is not a Brevox File").
  return {kExitNothingChanged, state.Log().Lines().back()};
}

void ReportOnStandardError(const std::string& text) {
  WriteText(stderr, "brevox: " + EscapeControlCharacters(text) + "\n");
}

int PrintAnswer(const std::string& answer) {
  WriteText(stdout, answer);
  return std::fflush(stdout) == 0 ? 0 : kExitError;
}

}  // namespace brevox::detail
