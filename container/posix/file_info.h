// What the file system says about a path: name, size, last-write time as a
// DOS date-time, kind and permission bits.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "container/dos_time.h"

namespace brevox {

// Which file a path names: enough to notice that it was replaced or
// changed between two looks.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  // Any change to the file sets it to now, even where the last-write time
  // is set back afterwards; so do a new link, a removed one, new rights.
  struct timespec changed;

  // The same file with the same data as far as the system tells (size and
  // last-write time).
  friend bool SameData(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && Same(a.modified, b.modified);
  }
  // The same file, and nothing about it changed.
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return SameData(a, b) && Same(a.changed, b.changed);
  }

 private:
  static bool Same(const struct timespec& x, const struct timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  }
};

struct FileInfo {
  std::string name;    // last path component
  std::uint64_t size;  // full size; the format keeps the low 32 bits
  DosDateTime time;    // last-write time as a local DOS date-time
  bool is_directory;
  std::uint32_t permissions = 0666;  // the mode's permission bits
  uid_t owner = 0;
  gid_t group = 0;
  FileIdentity identity{};  // also the exact last-write time
};

FileInfo InfoFromStat(const std::string& path, const struct stat& st);
FileIdentity IdentityFromStat(const struct stat& st);

// The entry at `path` itself (a final link is not followed); nothing when
// there is none.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// What a directory search reports for `path`, without following a final
// symbolic link (a link, even a dangling one, is an existing entry).
std::optional<FileInfo> FindFile(const std::string& path);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);
// True when `path` names the file open as descriptor `fd`.
bool SameFileAsDescriptor(const std::string& path, int fd);
// True when two descriptors are open on the same file.
bool SameFileDescriptors(int a, int b);
// True when `path` names the file an input stands for: `input` is a path,
// or "-" for standard input.
bool SameFileAsInput(const std::string& path, const std::string& input);

}  // namespace brevox
