#include "container/platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "container/errors.h"
#include "container/platform/environment.h"
#include "container/platform/system_error.h"

namespace brevox::detail {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Takes the lowest free number, the one missing (the lower ones are
    // open by now).
    ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
  }
}

std::size_t ReadOnce(Descriptor fd, void* buffer, std::size_t count, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw SystemFileError("Cannot read", name, errno);
  }
}

void WriteAll(Descriptor fd, const std::uint8_t* data, std::size_t count, const std::string& name) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw SystemFileError("Cannot write", name, errno);
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
}

std::uint64_t SkipInFile(Descriptor fd, std::uint64_t count, const std::string& name) {
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (here < 0 || end < 0) throw SystemFileError("Cannot read", name, errno);
  const auto rest = static_cast<off_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(end - here)));
  if (::lseek(fd, here + rest, SEEK_SET) < 0) throw SystemFileError("Cannot read", name, errno);
  return static_cast<std::uint64_t>(rest);
}

bool IsTerminal(Descriptor fd) { return ::isatty(fd) != 0; }

bool IsTerminalDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

Descriptor OpenForWritingInto(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw SystemFileError("Cannot open", path, errno);
  return fd;
}

void CloseDescriptor(Descriptor fd) { ::close(fd); }

void SyncToDevice(Descriptor fd, const std::string& name) {
  if (::fsync(fd) != 0) throw SystemFileError("Cannot write", name, errno);
}

std::uint64_t BytesLeftInFile(Descriptor fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  // Past its end, nothing is left to read.
  const off_t at = std::max<off_t>(::lseek(fd, 0, SEEK_CUR), 0);
  return at < st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
}

Descriptor CreateAnonymousTemporaryFile() {
  const std::optional<std::string> dir = EnvironmentVariable("TMPDIR");
  std::string pattern = (dir && !dir->empty() ? *dir : std::string("/tmp")) + "/bvx-input-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw SystemFileError("Cannot create", pattern, errno);
  ::unlink(pattern.c_str());
  return fd;
}

void Rewind(Descriptor fd, const std::string& name) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw SystemFileError("Cannot read", name, errno);
}

}  // namespace brevox::detail
