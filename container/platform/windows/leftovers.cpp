#include "container/platform/leftovers.h"

#include <windows.h>

#include "container/platform/windows/handles.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {

bool RemoveIfAbandoned(const std::string& path, std::int64_t now, std::int64_t age) {
  // Sharing nothing: while a writer (or anyone) has the file open, this
  // open fails, and the file is held.
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  BY_HANDLE_FILE_INFORMATION about{};
  const std::optional<FileInfo> info = InfoOfHandle(handle, {});
  if (::GetFileInformationByHandle(handle, &about) && about.nNumberOfLinks == 1 && info &&
      info->kind == FileKind::kRegular && info->identity.changed.seconds <= now - age) {
    // Removed through the handle: exactly the file judged.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    removed = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  ::CloseHandle(handle);
  return removed;
}

}  // namespace brevox::detail
