#include "file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "errors.h"

namespace brevox {
namespace {

FileInfo InfoFromStat(const std::string& path, const struct stat& st) {
  return {BaseName(path), static_cast<std::uint64_t>(st.st_size), ToDosDateTime(st.st_mtime),
          S_ISDIR(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777)};
}

// Temporary files still being written, for the signal handler. Fixed slots
// of plain characters, so the handler touches nothing but these and unlink.
constexpr int kCleanupSlots = 64;
constexpr std::size_t kMaxTempPath = 4096;
struct CleanupSlot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  char path[kMaxTempPath]{};
};
// constinit: zero-filled at load time, so start-up does not touch its pages.
constinit std::array<CleanupSlot, kCleanupSlots> cleanup_slots;

int ClaimCleanupSlot(const std::string& path) {
  if (path.size() >= kMaxTempPath) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    CleanupSlot& slot = cleanup_slots[static_cast<std::size_t>(i)];
    bool expected = false;
    if (slot.used.compare_exchange_strong(expected, true)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.ready.store(true);
      return i;
    }
  }
  return -1;
}

void ReleaseCleanupSlot(int i) {
  if (i < 0) return;
  CleanupSlot& slot = cleanup_slots[static_cast<std::size_t>(i)];
  slot.ready.store(false);
  slot.used.store(false);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, write, signal, raise.
extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (CleanupSlot& slot : cleanup_slots) {
    if (slot.ready.load()) unlink(slot.path);
  }
  static constexpr char kMessage[] = "brevox: interrupted.\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
  return text;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t count, const std::string& path) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(SystemErrorText("Cannot write", path, errno));
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
}

// One read(), repeated only when a signal interrupts it; 0 at the end.
std::size_t ReadOnce(int fd, void* buffer, std::size_t count, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw FileError(SystemErrorText("Cannot read", name, errno));
  }
}

// Reads until `count` bytes or the end of the input; pipes deliver less per call.
std::size_t ReadFully(int fd, void* buffer, std::size_t count, const std::string& name) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, out + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(SystemErrorText("Cannot read", name, errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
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

std::optional<FileInfo> FindFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return InfoFromStat(path, st);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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

std::size_t InputFile::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, path_); }

std::size_t FdSource::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, name_); }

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

FdSink::~FdSink() {
  try {
    Flush();
  } catch (const FileError&) {
    // Already on an error path; the first error is the one reported.
  }
}

void FdSink::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, name_); }

void FdSink::Flush() { buffer_.Flush(fd_, name_); }

OutputFile::OutputFile(const std::string& final_path, std::uint32_t permissions) : final_path_(final_path) {
  const auto mode = static_cast<mode_t>(permissions & 0666);
  const std::string dir = DirectoryPrefix(final_path);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = dir + ".brevox-" + RandomSuffix() + ".tmp";
    // Claim the cleanup slot first, so a signal arriving right after the
    // file appears still removes it.
    cleanup_slot_ = ClaimCleanupSlot(temp_path_);
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) {
      const int err = errno;
      ReleaseCleanupSlot(cleanup_slot_);
      cleanup_slot_ = -1;
      if (err != EEXIST || attempt > 100) {
        throw FileError(SystemErrorText("Cannot create", final_path, err));
      }
    }
  }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
  }
  ReleaseCleanupSlot(cleanup_slot_);
  cleanup_slot_ = -1;
}

void OutputFile::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, final_path_); }

void OutputFile::Commit(std::optional<DosDateTime> time) {
  buffer_.Flush(fd_, final_path_);
  if (::fsync(fd_) != 0) throw FileError(SystemErrorText("Cannot write", final_path_, errno));
  if (time) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {FromDosDateTime(*time), 0}};
    ::futimens(fd_, times);  // a failure here leaves the current time
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    const int err = errno;
    ::unlink(temp_path_.c_str());
    throw FileError(SystemErrorText("Cannot write", final_path_, err));
  }
  fd_ = -1;
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path_.c_str());
    ReleaseCleanupSlot(cleanup_slot_);
    cleanup_slot_ = -1;
    throw FileError(SystemErrorText("Cannot create", final_path_, err));
  }
  ReleaseCleanupSlot(cleanup_slot_);
  cleanup_slot_ = -1;
  SyncDirectory(final_path_);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw FileError(SystemErrorText("Cannot delete", path, errno));
}

bool SetFileTime(const std::string& path, DosDateTime time) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {FromDosDateTime(time), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  // One clean-up at a time: the other signals wait until the process is gone.
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  for (int s : kCleanupSignals) {
    // A signal the process was started to ignore (nohup, a background job)
    // stays ignored.
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  // Past the file-size limit (RLIMIT_FSIZE) a write then fails with EFBIG
  // and is reported like any other write error, instead of the process
  // being killed with its temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace brevox
