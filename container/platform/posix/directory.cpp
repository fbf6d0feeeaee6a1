#include "container/platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "container/platform/posix/stat_info.h"
#include "container/platform/system_error.h"

namespace brevox::detail {

DirectoryListing ListDirectory(const std::string& path) {
  DirectoryListing listing;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    listing.error = SystemErrorReason(errno);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) listing.error = SystemErrorReason(errno);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat(JoinPath(path, name).c_str(), &st) != 0) {
      listing.entries.push_back({name, FileKind::kOther, SystemErrorReason(errno)});
    } else {
      listing.entries.push_back({name, KindOfMode(st.st_mode), std::nullopt});
    }
  }
  ::closedir(dir);
  return listing;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace brevox::detail
