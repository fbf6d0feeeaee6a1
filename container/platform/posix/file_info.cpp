#include "container/platform/file_info.h"

#include <sys/stat.h>

#include "container/platform/paths.h"
#include "container/platform/posix/stat_info.h"

namespace brevox::detail {

FileTime ToFileTime(const struct timespec& t) {
  return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::uint32_t>(t.tv_nsec)};
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymbolicLink;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

FileIdentity IdentityFromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), ToFileTime(st.st_mtim), ToFileTime(st.st_ctim)};
}

FileInfo InfoFromStat(const std::string& path, const struct stat& st) {
  return {BaseName(path),
          static_cast<std::uint64_t>(st.st_size),
          ToDosDateTime(st.st_mtime),
          KindOfMode(st.st_mode),
          {static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid},
          IdentityFromStat(st),
          static_cast<std::uint32_t>(st.st_nlink)};
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

std::optional<FileInfo> FindFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return InfoFromStat(path, st);
}

std::optional<FileInfo> FindTarget(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return InfoFromStat(path, st);
}

std::optional<FileInfo> DescribeDescriptor(Descriptor fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return InfoFromStat("", st);
}

}  // namespace brevox::detail
