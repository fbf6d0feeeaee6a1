#include "container/posix/file_info.h"

#include <utility>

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

namespace {

// Device and inode of a path (links followed) or of an open descriptor.
std::optional<std::pair<dev_t, ino_t>> FileKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}
std::optional<std::pair<dev_t, ino_t>> FileKey(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

template <class A, class B>
bool SameKey(const A& a, const B& b) {
  const auto ka = FileKey(a);
  return ka && ka == FileKey(b);
}

}  // namespace

bool SameFileAsDescriptor(const std::string& path, int fd) { return SameKey(path, fd); }

bool SameFileDescriptors(int a, int b) { return SameKey(a, b); }

bool SameFileAsInput(const std::string& path, const std::string& input) {
  return input == "-" ? SameFileAsDescriptor(path, 0) : SameFile(path, input);
}

bool SameFile(const std::string& a, const std::string& b) { return SameKey(a, b); }

}  // namespace brevox
