#include "container/key_file.h"

#include <algorithm>

#include "container/errors.h"
#include "container/platform/files.h"

namespace brevox::detail {
namespace {

constexpr char kLineEnds[] = {'\r', '\n', '\x1A'};

}  // namespace

std::string ReadKeyLine(ByteSource& file) {
  std::string line;
  char buffer[4096];
  for (std::size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
    const char* end = std::find_first_of(buffer, buffer + got, std::begin(kLineEnds), std::end(kLineEnds));
    line.append(static_cast<const char*>(buffer), end);
    if (end != buffer + got) break;
  }
  return line;
}

std::optional<std::string> ReadKeyFile(const std::string& path) {
  std::optional<InputFile> file;
  try {
    file.emplace(path, InputFile::Kinds::kAnything);
  } catch (const FileError&) {
    return std::nullopt;
  }
  return ReadKeyLine(*file);
}

}  // namespace brevox::detail
