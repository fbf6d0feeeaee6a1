// The entries of a folder, for walking a tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container/platform/file_info.h"

namespace brevox::detail {

struct DirectoryEntry {
  std::string name;                  // without the folder
  FileKind kind;                     // of the entry itself: a link is not followed
  std::optional<std::string> error;  // why its kind could not be read
};

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // without "." and "..", in no order
  std::optional<std::string> error;     // why the folder could not be read (wholly or to its end)
};

DirectoryListing ListDirectory(const std::string& path);

// `folder` and `name` joined with the system's separator (none added when
// `folder` ends with one).
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace brevox::detail
