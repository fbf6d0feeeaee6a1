#include "ui/startup.h"

#include "container/bvx_names.h"
#include "container/file_operations.h"
#include "container/key_file.h"
#include "container/platform/paths.h"

namespace brevox::detail {
namespace {

constexpr char kStandardKeyFile[] = "readme.txt";

}  // namespace

void LoadStandardKey(SharedState& state, const std::string& program_path) {
  if (const auto line = ReadKeyFile(DirectoryPrefix(program_path) + kStandardKeyFile)) state.SetPassword(*line);
  state.SetStandardKeyLoaded(state.PasswordGiven());
  state.SetScrambleFlag(state.StandardKeyLoaded() ? 1 : 0);
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string path;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) path += ' ';
    path += arguments[i];
  }
  return path;
}

FileOutcome RunCommandLine(SharedState& state, const std::string& path) {
  if (!IsCommandLineCompressedPath(path)) {
    state.SetDeleteOriginal(true);
    state.Log().Append(path + " is being compressed...");
    return CompressFile(path, state);
  }
  state.Log().Append(path + " is being decompressed...");
  state.SetTargetDirectory(DirectoryPrefix(path));
  state.BringToFront();
  state.SetDecompressDialogFileName(path);
  state.SetDeleteCompressed(true);
  return DecompressFile(path, state);
}

}  // namespace brevox::detail
