// Windows only: system handles behind the platform layer's descriptors,
// and what a handle says about its file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "container/platform/file_info.h"

namespace brevox::detail {

// The handle a C runtime descriptor stands for; INVALID_HANDLE_VALUE when
// there is none.
HANDLE HandleOf(Descriptor fd);
// A descriptor that owns `handle` from now on (closing it closes both);
// raises FileError (naming `path`) when the runtime has no room.
Descriptor AdoptHandle(HANDLE handle, bool read_only, const std::string& path);

// What an open handle says of its file; `name` becomes FileInfo::name.
std::optional<FileInfo> InfoOfHandle(HANDLE handle, const std::string& name);

// Opens `path` to read its attributes only (this never conflicts with how
// others have it open): the entry itself when `follow_links` is false.
// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenForAttributes(const std::string& path, bool follow_links);

// Times between the system's FILETIME (UTC, 100 ns since 1601) and the
// platform layer's. DOS date-times go through the system's own local time
// conversion, as every Windows program that keeps them does.
FileTime ToFileTime(const FILETIME& time);
FILETIME ToFiletime(const FileTime& time);
DosDateTime DosDateTimeOf(const FILETIME& time);
FILETIME FiletimeOfDosDateTime(DosDateTime dos);

}  // namespace brevox::detail
