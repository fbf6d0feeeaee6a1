#include "container/platform/file_info.h"

#include <windows.h>

#include "container/platform/paths.h"
#include "container/platform/windows/handles.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

// The name as the folder holds it: what a directory search reports, in the
// case it was created with ("Report.txt" for "REPORT.TXT"). The path's own
// last part where there is no such entry (a device, a drive's root).
std::string EntryName(const std::string& path) {
  if (path.find_first_of("*?") == std::string::npos) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(WidePath(path).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      ::FindClose(search);
      return Narrow(found.cFileName);
    }
  }
  return BaseName(path);
}

std::optional<FileInfo> Find(const std::string& path, bool follow_links) {
  const HANDLE handle = OpenForAttributes(path, follow_links);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileInfo> info = InfoOfHandle(handle, {});
  ::CloseHandle(handle);
  if (info) {
    const bool device = info->kind == FileKind::kCharacterDevice || info->kind == FileKind::kFifo;
    info->name = device ? BaseName(path) : EntryName(path);
  }
  return info;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  const HANDLE handle = OpenForAttributes(path, false);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileInfo> info = InfoOfHandle(handle, {});
  ::CloseHandle(handle);
  if (!info) return std::nullopt;
  return info->identity;
}

std::optional<FileInfo> FindFile(const std::string& path) { return Find(path, false); }

std::optional<FileInfo> FindTarget(const std::string& path) { return Find(path, true); }

std::optional<FileInfo> DescribeDescriptor(Descriptor fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return InfoOfHandle(handle, {});
}

}  // namespace brevox::detail
