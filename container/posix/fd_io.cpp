#include "container/posix/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "container/errors.h"

namespace brevox {
namespace {

// One read(), repeated only when a signal interrupts it; 0 at the end.
std::size_t ReadOnce(int fd, void* buffer, std::size_t count, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw FileError(SystemErrorText("Cannot read", name, errno));
  }
}

}  // namespace

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Takes the lowest free number, the one missing (the lower ones are
    // open by now).
    ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t count, const std::string& name) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(SystemErrorText("Cannot write", name, errno));
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
}

std::size_t ReadFully(int fd, void* buffer, std::size_t count, const std::string& name) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = ReadOnce(fd, out + done, count - done, name);
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t ReadBuffer::Read(int fd, void* out, std::size_t count, const std::string& name) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (at_ == end_) {
      if (count - done >= kSize) return done + ReadFully(fd, to + done, count - done, name);
      if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSize);
      at_ = 0;
      end_ = ReadOnce(fd, bytes_.get(), kSize, name);
      if (end_ == 0) break;
    }
    const std::size_t n = std::min(count - done, end_ - at_);
    std::memcpy(to + done, bytes_.get() + at_, n);
    at_ += n;
    done += n;
  }
  return done;
}

std::uint64_t ReadBuffer::Skip(int fd, std::uint64_t count, const std::string& name) {
  const std::uint64_t buffered = std::min<std::uint64_t>(count, end_ - at_);
  at_ += static_cast<std::size_t>(buffered);
  if (buffered == count) return count;
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (here < 0 || end < 0) throw FileError(SystemErrorText("Cannot read", name, errno));
  const auto rest =
      static_cast<off_t>(std::min<std::uint64_t>(count - buffered, static_cast<std::uint64_t>(end - here)));
  if (::lseek(fd, here + rest, SEEK_SET) < 0) throw FileError(SystemErrorText("Cannot read", name, errno));
  return buffered + static_cast<std::uint64_t>(rest);
}

void WriteBuffer::Write(int fd, const void* data, std::size_t count, const std::string& name) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (used_ + count > kSize) {
    Flush(fd, name);
    if (count >= kSize) {
      WriteAll(fd, bytes, count, name);
      return;
    }
  }
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSize);
  std::memcpy(bytes_.get() + used_, bytes, count);
  used_ += count;
}

void WriteBuffer::Flush(int fd, const std::string& name) {
  // Emptied first: after a failed write the bytes are not offered again.
  const std::size_t count = used_;
  used_ = 0;
  WriteAll(fd, bytes_.get(), count, name);
}

std::size_t FdSource::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, name_); }

FdSink::~FdSink() {
  try {
    Flush();
  } catch (const FileError&) {
    // Already on an error path; the first error is the one reported.
  }
}

void FdSink::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, name_); }

void FdSink::Flush() { buffer_.Flush(fd_, name_); }

}  // namespace brevox
