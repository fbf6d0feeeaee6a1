// Path strings: the last component, the folder part, which names may be
// files, the running program. Paths are UTF-8 text; on Windows both '/' and
// '\' separate components, and a drive ("C:") begins a path.
#pragma once

#include <string>

#include "container/platform/fd_io.h"

namespace brevox::detail {

// "dir/name" -> "name"; "name" -> "name".
std::string BaseName(const std::string& path);
// "dir/name" -> "dir/"; "name" -> "". The separator is kept as given.
std::string DirectoryPrefix(const std::string& path);

// True when `name` can be a file's own name here, in a folder the program
// writes to: not empty, not "." or "..", no separator and no NUL; on
// Windows also none of the characters Windows refuses (< > : " | ? * and
// controls), no trailing dot or space, and no device name (CON, NUL,
// COM1, ...: a file of that name would be the device).
bool IsUsableFileName(const std::string& name);

// True when `path`, or a symbolic link on the way from it, is a name the
// system gives an open descriptor (/dev/fd/N, /proc/self/fd/N; /dev/stdin
// and the like lead there): descriptor `fd`, or any when `fd` is -1. Such
// a name stands for a stream or a file opened elsewhere, not for a file of
// its own. Never true on Windows, which has no such names.
bool NamesDescriptor(const std::string& path, Descriptor fd = -1);

// Full path of the running executable; empty when it cannot be found.
std::string ProgramPath();

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();
// Makes `path` the current directory; false when the system refuses.
bool ChangeDirectory(const std::string& path);
// `path` made absolute against the current directory, without following
// links (Windows folds in "." and ".." as well, as its own calls do).
std::string AbsolutePath(const std::string& path);

}  // namespace brevox::detail
