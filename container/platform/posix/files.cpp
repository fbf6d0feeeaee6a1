#include "container/platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "container/errors.h"
#include "container/platform/leftovers.h"
#include "container/platform/paths.h"
#include "container/platform/posix/stat_info.h"
#include "container/platform/system_error.h"
#include "container/platform/test_pause.h"

namespace brevox::detail {
namespace {

std::string RandomTemporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return TemporaryFileName(rng());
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

void AddMissing(std::string& missing, const std::string& what) { missing += (missing.empty() ? "" : "; ") + what; }

// Owner and group where this process may give them (as root, or a group it
// belongs to); failures leave its own. Then the permission bits, the
// set-user-ID and set-group-ID bits among them: those run a program with
// the rights of its owner or group, and on a file that could not get that
// owner or group they would lend this process's rights instead, so they are
// left off then (and that is told).
std::string GiveAccess(int fd, const FileAccess& access) {
  std::string missing;
  const bool owner = ::fchown(fd, access.owner, access.group) == 0;
  const bool group = owner || ::fchown(fd, static_cast<uid_t>(-1), access.group) == 0;
  const auto wanted = static_cast<mode_t>(access.permissions & 07777);
  const mode_t left_off = wanted & ((owner ? 0 : S_ISUID) | (group ? 0 : S_ISGID));
  const mode_t mode = wanted & ~left_off;
  if ((left_off & S_ISUID) != 0) AddMissing(missing, "cannot keep the set-user-ID bit: the owner could not be given");
  if ((left_off & S_ISGID) != 0) AddMissing(missing, "cannot keep the set-group-ID bit: the group could not be given");
  if (::fchmod(fd, mode) != 0) {
    AddMissing(missing, "cannot set the permission bits: " + SystemErrorReason(errno));
    return missing;
  }
  // Some file systems take the call and keep other bits (or none).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != mode) {
    char text[64];
    std::snprintf(text, sizeof text, "cannot set the permission bits: they are %04o, not %04o",
                  static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(mode));
    AddMissing(missing, text);
  }
  return missing;
}

}  // namespace

InputFile::InputFile(const std::string& path, Kinds kinds) : path_(path) {
  // Where only regular files will do, O_NONBLOCK: opening a FIFO would
  // otherwise wait for a writer before it could be refused below. It has no
  // effect on reading a regular file. Where streams will do, a FIFO is
  // waited for like any reader does.
  const int nonblocking = kinds == Kinds::kRegularOnly ? O_NONBLOCK : 0;
  fd_ = ::open(path.c_str(), O_RDONLY | nonblocking | O_CLOEXEC);
  if (fd_ < 0) throw SystemFileError("Cannot open", path, errno);
  struct stat st {};
  auto fail = [this, &path](const std::string& reason) {
    ::close(fd_);
    fd_ = -1;
    throw FileError("Cannot open " + path + ": " + reason);
  };
  if (::fstat(fd_, &st) != 0) fail(std::strerror(errno));
  regular_ = S_ISREG(st.st_mode);
  const bool stream = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
  if (!regular_ && kinds != Kinds::kAnything && !(stream && kinds == Kinds::kAlsoStreams)) {
    fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  info_ = InfoFromStat(path, st);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, path_); }

std::uint64_t InputFile::Skip(std::uint64_t count) {
  return regular_ ? buffer_.Skip(fd_, count, path_) : ByteSource::Skip(count);
}

TargetTakenError::TargetTakenError(const std::string& path)
    : FileError(SystemErrorText("Cannot create", path, EEXIST), BREVOX_E_TARGET_EXISTS, EEXIST), path_(path) {}

OutputFile::OutputFile(const std::string& final_path, const FileInfo* source) : final_path_(final_path) {
  if (source != nullptr) source_ = *source;
  // Private until complete when the permissions come from a source.
  const mode_t mode = source_ ? 0600 : 0666;
  const std::string dir = DirectoryPrefix(final_path);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = dir + RandomTemporaryName();
    cleanup_ = TemporaryFileGuard(temp_path_);
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) {
      const int err = errno;
      cleanup_.Release();
      if (err != EEXIST || attempt > 100) throw SystemFileError("Cannot create", final_path, err);
    }
  }
  // Held until it has its name (or is gone), by a lock that ends with this
  // process however it ends: a later run tells a live writer's file from a
  // leftover by it. Without a descriptor to spare the file goes unlocked; a
  // file this young is never taken for a leftover anyway.
  lock_fd_ = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  PauseForTest("output-created");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  ReleaseLock();
  cleanup_.Release();
}

void OutputFile::ReleaseLock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

void OutputFile::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, final_path_); }

void OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t count) {
  buffer_.Flush(fd_, final_path_);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t done = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw SystemFileError("Cannot write", final_path_, done < 0 ? errno : EIO);
    bytes += done;
    count -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
}

void OutputFile::SetModified(DosDateTime time) { modified_ = FileTime{FromDosDateTime(time), 0}; }

void OutputFile::SetModified(const FileTime& time) { modified_ = time; }

void OutputFile::Commit(const ReplaceRule& rule) {
  buffer_.Flush(fd_, final_path_);
  if (::fsync(fd_) != 0) throw SystemFileError("Cannot write", final_path_, errno);
  if (source_) attributes_missing_ = GiveAccess(fd_, source_->access);
  if (modified_) {
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(modified_->seconds), static_cast<long>(modified_->nanoseconds)}};
    if (::futimens(fd_, times) != 0) {
      AddMissing(attributes_missing_, "cannot set the last-write time: " + SystemErrorReason(errno));
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw SystemFileError("Cannot write", final_path_, errno);
  PauseForTest("before-commit");
  TakeName(rule);
  temp_path_.clear();
  ReleaseLock();
  cleanup_.Release();
  SyncDirectory(final_path_);
}

void OutputFile::TakeName(const ReplaceRule& rule) {
  const auto now = rule.judged_ ? IdentifyFile(final_path_) : std::nullopt;
  if (!now) {
    TakeFreeName();  // nothing judged, or the judged file went away
    return;
  }
  if (*now != *rule.judged_) throw TargetTakenError(final_path_);
  // Still the file judged: replace it.
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    throw SystemFileError("Cannot create", final_path_, errno);
  }
}

// The name is taken only if nothing stands there, in one step: a file that
// appears at any moment before is kept, and the output refused.
void OutputFile::TakeFreeName() {
  if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_NOREPLACE) == 0) return;
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // A file system without that kind of rename: a hard link refuses an
    // existing name just as well.
    if (::link(temp_path_.c_str(), final_path_.c_str()) == 0) {
      ::unlink(temp_path_.c_str());
      return;
    }
    err = errno;
    if (err == EPERM || err == ENOTSUP) {
      // Nor hard links (FAT file systems): look, then rename.
      if (IdentifyFile(final_path_)) throw TargetTakenError(final_path_);
      if (::rename(temp_path_.c_str(), final_path_.c_str()) == 0) return;
      err = errno;
    }
  }
  if (err == EEXIST) throw TargetTakenError(final_path_);
  throw SystemFileError("Cannot create", final_path_, err);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw SystemFileError("Cannot delete", path, errno);
}

void RemoveSource(const std::string& path, const InputFile& source) {
  // /dev/stdin and the like name a descriptor, not a file of their own:
  // like a stream, nothing to delete (the link itself is the system's).
  if (NamesDescriptor(path)) return;
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) throw SystemFileError("Cannot delete", path, errno);
  if (source.WrittenToSinceOpened() || !(IdentityFromStat(named) == source.Info().identity)) {
    throw FileError(path + " was replaced or changed while it was read; not deleted", BREVOX_E_CHANGED);
  }
  RemoveFile(path);
}

bool InputFile::WrittenToSinceOpened() const {
  if (!regular_) return false;
  struct stat now {};
  return ::fstat(fd_, &now) != 0 || !SameData(IdentityFromStat(now), info_.identity);
}

}  // namespace brevox::detail
