#include "container/platform/directory.h"

#include <windows.h>

#include "container/platform/system_error.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

bool EndsWithSeparator(const std::string& folder) {
  return !folder.empty() && (folder.back() == '/' || folder.back() == '\\' || folder.back() == ':');
}

FileKind KindOf(const WIN32_FIND_DATAW& found) {
  // A link or junction is the entry itself: the walk does not follow it.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
    return FileKind::kSymbolicLink;
  }
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegular;
}

}  // namespace

DirectoryListing ListDirectory(const std::string& path) {
  DirectoryListing listing;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(WidePath(JoinPath(path, "*")).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    listing.error = SystemErrorReason(static_cast<int>(::GetLastError()));
    return listing;
  }
  do {
    const std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") listing.entries.push_back({name, KindOf(found), std::nullopt});
  } while (::FindNextFileW(search, &found));
  const DWORD err = ::GetLastError();
  if (err != ERROR_NO_MORE_FILES) listing.error = SystemErrorReason(static_cast<int>(err));
  ::FindClose(search);
  return listing;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
  return folder + "\\" + name;
}

}  // namespace brevox::detail
