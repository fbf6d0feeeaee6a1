// brevox: with a path on the command line, compress it (or decompress a
// .bvx), delete the source and exit.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "error_text.h"
#include "file_system.h"
#include "shared_state.h"
#include "startup.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitNothingChanged = 2;

int Fail(const std::exception& e) {
  std::fprintf(stderr, "brevox: %s\n", brevox::ErrorMessageText(e.what()).c_str());
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brevox;
  RemoveTemporaryFilesOnSignals();
  PlainSharedState state;
  try {
    LoadStandardKey(state, ProgramPath());
  } catch (const std::exception& e) {
    return Fail(e);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: brevox FILE  (FILE.bvx is decompressed, any other file compressed)\n");
    return kExitNothingChanged;
  }

  try {
    const std::string path = JoinArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (RunCommandLine(state, path)) {
      case FileOutcome::kDone:
      case FileOutcome::kEmptyOriginal:
        return 0;
      default:
        // Refused without changing anything ("Checksum ERROR", "Existing
        // file ... is same or newer!", "This is not a Brevox File").
        std::fprintf(stderr, "brevox: %s\n", state.Log().Lines().back().c_str());
        return kExitNothingChanged;
    }
  } catch (const std::exception& e) {
    return Fail(e);
  }
}
