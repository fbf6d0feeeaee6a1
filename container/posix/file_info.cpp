#include "container/posix/file_info.h"

#include "container/posix/paths.h"

namespace brevox {

FileInfo InfoFromStat(const std::string& path, const struct stat& st) {
  return {BaseName(path),
          static_cast<std::uint64_t>(st.st_size),
          ToDosDateTime(st.st_mtime),
          S_ISDIR(st.st_mode),
          static_cast<std::uint32_t>(st.st_mode & 07777),
          st.st_uid,
          st.st_gid,
          IdentityFromStat(st)};
}

FileIdentity IdentityFromStat(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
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

bool SameFileAsDescriptor(const std::string& path, int fd) {
  struct stat sp {};
  struct stat sf {};
  return ::stat(path.c_str(), &sp) == 0 && ::fstat(fd, &sf) == 0 && sp.st_dev == sf.st_dev && sp.st_ino == sf.st_ino;
}

bool SameFileDescriptors(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFileAsInput(const std::string& path, const std::string& input) {
  return input == "-" ? SameFileAsDescriptor(path, 0) : SameFile(path, input);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace brevox
