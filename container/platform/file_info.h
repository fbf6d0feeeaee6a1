// What the file system says about a path or an open descriptor: name, size,
// last-write time as a DOS date-time, kind, and enough to tell one file from
// another and notice that it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/dos_time.h"
#include "container/platform/fd_io.h"

namespace brevox::detail {

// A point in time as the file system keeps it (UTC).
struct FileTime {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

enum class FileKind {
  kRegular,
  kDirectory,
  kSymbolicLink,  // only where a final link is not followed
  kCharacterDevice,
  kBlockDevice,
  kFifo,  // also a pipe
  kSocket,
  kOther,
};

// Which file a path names: enough to notice that it was replaced or
// changed between two looks.
struct FileIdentity {
  std::uint64_t device = 0;  // the file system (volume) it is on
  std::uint64_t file = 0;    // the file on it (inode, file index)
  std::int64_t size = 0;
  FileTime modified;
  // Any change to the file sets it to now, even where the last-write time
  // is set back afterwards; so do a new link, a removed one, new rights.
  FileTime changed;

  // The same file on the same file system, whatever its state.
  friend bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
  }
  // The same file with the same data as far as the system tells (size and
  // last-write time).
  friend bool SameData(const FileIdentity& a, const FileIdentity& b) {
    return SameFile(a, b) && a.size == b.size && a.modified == b.modified;
  }
  // The same file, and nothing about it changed.
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return SameData(a, b) && a.changed == b.changed;
  }
};

// Who may use a file: the mode's permission bits, owner and group. An output
// made from a source gets the source's, as far as the system lets it. On
// Windows, where access is the folder's to give, nothing is carried over.
struct FileAccess {
  std::uint32_t permissions = 0666;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

struct FileInfo {
  std::string name;    // last path component
  std::uint64_t size;  // full size; the format keeps the low 32 bits
  DosDateTime time;    // last-write time as a local DOS date-time
  FileKind kind = FileKind::kRegular;
  FileAccess access{};
  FileIdentity identity{};  // also the exact last-write time
  std::uint32_t links = 1;  // the names it has (hard links), in every folder

  bool IsDirectory() const { return kind == FileKind::kDirectory; }
};

// The entry at `path` itself (a final link is not followed); nothing when
// there is none.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// What a directory search reports for `path`, without following a final
// symbolic link (a link, even a dangling one, is an existing entry).
std::optional<FileInfo> FindFile(const std::string& path);

// The same for what `path` leads to, links followed: a device or FIFO at
// the end of a link counts as that device or FIFO.
std::optional<FileInfo> FindTarget(const std::string& path);

// What is open as descriptor `fd`; nothing when it is not open.
std::optional<FileInfo> DescribeDescriptor(Descriptor fd);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);
// True when `path` names the file open as descriptor `fd`.
bool SameFileAsDescriptor(const std::string& path, Descriptor fd);
// True when two descriptors are open on the same file.
bool SameFileDescriptors(Descriptor a, Descriptor b);
// True when `path` names the file an input stands for: `input` is a path,
// or "-" for standard input.
bool SameFileAsInput(const std::string& path, const std::string& input);

}  // namespace brevox::detail
