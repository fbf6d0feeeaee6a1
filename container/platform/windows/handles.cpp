#include "container/platform/windows/handles.h"

#include <fcntl.h>
#include <io.h>

#include "container/errors.h"
#include "container/platform/paths.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000;

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FromTicks(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
  return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

FileKind KindOf(HANDLE handle, DWORD attributes) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return FileKind::kCharacterDevice;
    case FILE_TYPE_PIPE: return FileKind::kFifo;
    case FILE_TYPE_DISK: break;
    default: return FileKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Opened without following: a symbolic link or a junction is the entry
    // itself. Other reparse points (placeholders of cloud folders, say) are
    // files or folders like any other.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
      return FileKind::kSymbolicLink;
    }
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegular;
}

}  // namespace

HANDLE HandleOf(Descriptor fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

Descriptor AdoptHandle(HANDLE handle, bool read_only, const std::string& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (read_only ? _O_RDONLY : 0));
  if (fd < 0) {
    ::CloseHandle(handle);
    throw FileError("Cannot open " + path + ": too many open files");
  }
  return fd;
}

FileTime ToFileTime(const FILETIME& time) {
  const std::int64_t since_1970 = Ticks(time) - kEpochDifference;
  std::int64_t seconds = since_1970 / 10000000;
  std::int64_t rest = since_1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, static_cast<std::uint32_t>(rest * 100)};
}

FILETIME ToFiletime(const FileTime& time) {
  return FromTicks(time.seconds * 10000000 + time.nanoseconds / 100 + kEpochDifference);
}

DosDateTime DosDateTimeOf(const FILETIME& time) {
  FILETIME local{};
  WORD date = 0;
  WORD clock = 0;
  if (::FileTimeToLocalFileTime(&time, &local) && ::FileTimeToDosDateTime(&local, &date, &clock)) {
    return static_cast<DosDateTime>(date) << 16 | clock;
  }
  // Outside 1980..2107: the nearest time the format holds.
  SYSTEMTIME when{};
  if (::FileTimeToSystemTime(&local, &when) && when.wYear >= 2108) return kLatestDosDateTime;
  return kEarliestDosDateTime;
}

FILETIME FiletimeOfDosDateTime(DosDateTime dos) {
  FILETIME local{};
  FILETIME utc{};
  if (::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos), &local) &&
      ::LocalFileTimeToFileTime(&local, &utc)) {
    return utc;
  }
  // Fields out of range (a damaged file): normalised as the C library does.
  return ToFiletime(FileTime{static_cast<std::int64_t>(FromDosDateTime(dos)), 0});
}

std::optional<FileInfo> InfoOfHandle(HANDLE handle, const std::string& name) {
  FileInfo info{};
  info.name = name;
  BY_HANDLE_FILE_INFORMATION about{};
  const bool on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (on_disk && !::GetFileInformationByHandle(handle, &about)) return std::nullopt;
  info.kind = KindOf(handle, about.dwFileAttributes);
  if (!on_disk) return info;
  const std::uint64_t size = static_cast<std::uint64_t>(about.nFileSizeHigh) << 32 | about.nFileSizeLow;
  info.size = info.kind == FileKind::kRegular ? size : 0;
  info.time = DosDateTimeOf(about.ftLastWriteTime);
  info.access.permissions = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  info.links = about.nNumberOfLinks;
  FileIdentity& id = info.identity;
  id.device = about.dwVolumeSerialNumber;
  id.file = static_cast<std::uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow;
  id.size = static_cast<std::int64_t>(size);
  id.modified = ToFileTime(about.ftLastWriteTime);
  FILE_BASIC_INFO basic{};
  // The change time moves with every change (attributes, links, a time set
  // back); where the file system keeps none, the last-write time stands in.
  id.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                   ? ToFileTime(FromTicks(basic.ChangeTime.QuadPart))
                   : id.modified;
  return info;
}

HANDLE OpenForAttributes(const std::string& path, bool follow_links) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace brevox::detail
