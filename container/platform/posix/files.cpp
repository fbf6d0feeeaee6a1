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
#include "container/platform/test_steps.h"

namespace brevox::detail {
namespace {

// Whether a file opened with O_TMPFILE can be given a name: through its
// entry in /proc, which needs no privilege (linkat's AT_EMPTY_PATH does).
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", F_OK) == 0;
  return can && !TestWantsNamedOutputs();
}

// Gives the file open as `fd` the name `path`, if nothing has that name.
int LinkDescriptor(int fd, const std::string& path) {
  const std::string open_as = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, open_as.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

std::string RandomTemporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return TemporaryFileName(rng());
}

void AddMissing(std::string& missing, const std::string& what) { missing += (missing.empty() ? "" : "; ") + what; }

// Owner and group where this process may give them (as root, or a group it
// belongs to); failures leave its own. Then the permission bits, the
// set-user-ID and set-group-ID bits among them: those run a program with
// the rights of its owner or group, and on a file that could not get that
// owner or group they would lend this process's rights instead, so they are
// left off then (and that is told).
std::string GiveAccess(int fd, const FileAccess& access, std::optional<FileIdentity>& identity) {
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
  const bool known = ::fstat(fd, &st) == 0;
  if (known) identity = IdentityFromStat(st);
  if (known && (st.st_mode & 07777) != mode) {
    char text[64];
    std::snprintf(text, sizeof text, "cannot set the permission bits: they are %04o, not %04o",
                  static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(mode));
    AddMissing(missing, text);
  }
  return missing;
}

}  // namespace

void StartWritingBack(Descriptor fd) {
  // A hint: the writes of many files then go out together, and each wait
  // that follows finds its file on the way or there.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int WaitUntilOnDisk(Descriptor fd) { return ::fsync(fd) == 0 ? 0 : errno; }

void PutFolderOnDisk(const std::string& path) {
  FileStepForTest(FileStep::kFolderOnDisk, path);
  const std::string prefix = DirectoryPrefix(path);
  const char* dir = prefix.empty() ? "." : prefix.c_str();
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; the rename itself is done.
  ::fsync(fd);
  ::close(fd);
}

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
  // Best, a file with no name until it takes its own: an interruption or a
  // crash leaves nothing behind, and the folder gets one entry instead of a
  // temporary one and a rename. Where the file system cannot, a hidden name.
  if (CanNameUnnamedFiles()) fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = dir + RandomTemporaryName();
    cleanup_ = TemporaryFileGuard(temp_path_);
    fd_ = cleanup_.Create([&] { return ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
    if (fd_ < 0) {
      const int err = errno;
      cleanup_.Release();
      if (err != EEXIST || attempt > 100) throw SystemFileError("Cannot create", final_path, err);
    }
  }
  if (!temp_path_.empty()) LockTemporaryName();
  PauseForTest("output-created");
}

// Held until it has its name (or is gone), by a lock that ends with this
// process however it ends: a later run tells a live writer's file from a
// leftover by it. Without a descriptor to spare the file goes unlocked; a
// file this young is never taken for a leftover anyway. (A file without a
// name can never be left over.)
void OutputFile::LockTemporaryName() {
  lock_fd_ = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

// An unnamed file gets a hidden name to be renamed from.
void OutputFile::GiveTemporaryName() {
  const std::string dir = DirectoryPrefix(final_path_);
  for (int attempt = 0;; ++attempt) {
    temp_path_ = dir + RandomTemporaryName();
    cleanup_ = TemporaryFileGuard(temp_path_);
    const int linked = cleanup_.Create([&] { return LinkDescriptor(fd_, temp_path_); });
    if (linked == 0) {
      LockTemporaryName();
      return;
    }
    const int err = errno;
    cleanup_.Release();
    temp_path_.clear();
    if (err != EEXIST || attempt > 100) throw SystemFileError("Cannot create", final_path_, err);
  }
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

void OutputFile::Write(const void* data, std::size_t count) {
  buffer_.Write(fd_, data, count, final_path_);
  written_ += count;
}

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

void OutputFile::SetAttributes() {
  if (source_) attributes_missing_ = GiveAccess(fd_, source_->access, identity_);
  if (modified_) {
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(modified_->seconds), static_cast<long>(modified_->nanoseconds)}};
    if (::futimens(fd_, times) != 0) {
      AddMissing(attributes_missing_, "cannot set the last-write time: " + SystemErrorReason(errno));
    }
  }
}

void OutputFile::Close() {
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw SystemFileError("Cannot write", final_path_, errno);
}

void OutputFile::TakeName(const ReplaceRule& rule) {
  const auto now = rule.judged_ ? IdentifyFile(final_path_) : std::nullopt;
  if (!now) {
    TakeFreeName();  // nothing judged, or the judged file went away
    return;
  }
  if (*now != *rule.judged_) throw TargetTakenError(final_path_);
  // Still the file judged: replace it.
  if (temp_path_.empty()) GiveTemporaryName();
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    throw SystemFileError("Cannot create", final_path_, errno);
  }
}

// The name is taken only if nothing stands there, in one step: a file that
// appears at any moment before is kept, and the output refused.
void OutputFile::TakeFreeName() {
  if (temp_path_.empty()) {
    if (LinkDescriptor(fd_, final_path_) == 0) return;
    if (errno == EEXIST) throw TargetTakenError(final_path_);
    throw SystemFileError("Cannot create", final_path_, errno);
  }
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

void RemoveUnchangedSource(const std::string& path, const FileIdentity& read) {
  // /dev/stdin and the like name a descriptor, not a file of their own:
  // like a stream, nothing to delete (the link itself is the system's).
  if (NamesDescriptor(path)) return;
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) throw SystemFileError("Cannot delete", path, errno);
  if (!(IdentityFromStat(named) == read)) {
    throw FileError(path + " was replaced or changed while it was read; not deleted", BREVOX_E_CHANGED);
  }
  RemoveFile(path);
  FileStepForTest(FileStep::kSourceRemoved, path);
}

bool InputFile::WrittenToSinceOpened() const {
  if (!regular_) return false;
  struct stat now {};
  return ::fstat(fd_, &now) != 0 || !SameData(IdentityFromStat(now), info_.identity);
}

}  // namespace brevox::detail
