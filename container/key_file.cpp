#include "container/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "container/posix/fd_io.h"

namespace brevox {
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  FdSource source(fd, path);
  return ReadKeyLine(source);
}

}  // namespace brevox
