#include "container/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "container/errors.h"
#include "container/posix/paths.h"
#include "container/posix/test_pause.h"

namespace brevox {
namespace {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
  return text;
}

void SyncDirectory(const std::string& file_path) {
  const std::string prefix = DirectoryPrefix(file_path);
  const char* dir = prefix.empty() ? "." : prefix.c_str();
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; the rename itself is done.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer before it
  // could be refused below. It has no effect on reading a regular file.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw FileError(SystemErrorText("Cannot open", path, errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    throw FileError(SystemErrorText("Cannot open", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw FileError(SystemErrorText("Cannot open", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  info_ = InfoFromStat(path, st);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, path_); }

OutputFile::OutputFile(const std::string& final_path, std::uint32_t permissions) : final_path_(final_path) {
  const auto mode = static_cast<mode_t>(permissions & 0666);
  const std::string dir = DirectoryPrefix(final_path);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = dir + ".brevox-" + RandomSuffix() + ".tmp";
    cleanup_ = TemporaryFileGuard(temp_path_);
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) {
      const int err = errno;
      cleanup_.Release();
      if (err != EEXIST || attempt > 100) throw FileError(SystemErrorText("Cannot create", final_path, err));
    }
  }
  PauseForTest("output-created");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
  }
  cleanup_.Release();
}

void OutputFile::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, final_path_); }

void OutputFile::Commit(std::optional<DosDateTime> time) {
  buffer_.Flush(fd_, final_path_);
  if (::fsync(fd_) != 0) throw FileError(SystemErrorText("Cannot write", final_path_, errno));
  if (time) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {FromDosDateTime(*time), 0}};
    ::futimens(fd_, times);  // a failure here leaves the current time
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    const int err = errno;
    ::unlink(temp_path_.c_str());
    cleanup_.Release();
    throw FileError(SystemErrorText("Cannot write", final_path_, err));
  }
  PauseForTest("before-commit");
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path_.c_str());
    cleanup_.Release();
    throw FileError(SystemErrorText("Cannot create", final_path_, err));
  }
  cleanup_.Release();
  SyncDirectory(final_path_);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw FileError(SystemErrorText("Cannot delete", path, errno));
}

}  // namespace brevox
