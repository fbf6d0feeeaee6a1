// What the file system says about a path: name, size, last-write time as a
// DOS date-time, kind and permission bits.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "container/dos_time.h"

namespace brevox {

struct FileInfo {
  std::string name;    // last path component
  std::uint64_t size;  // full size; the format keeps the low 32 bits
  DosDateTime time;    // last-write time as a local DOS date-time
  bool is_directory;
  std::uint32_t permissions = 0666;  // the mode's permission bits
};

FileInfo InfoFromStat(const std::string& path, const struct stat& st);

// What a directory search reports for `path`, without following a final
// symbolic link (a link, even a dangling one, is an existing entry).
std::optional<FileInfo> FindFile(const std::string& path);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace brevox
