// Path strings: the last component, the folder part, the running program.
#pragma once

#include <string>

namespace brevox {

// "dir/name" -> "name"; "name" -> "name".
std::string BaseName(const std::string& path);
// "dir/name" -> "dir/"; "name" -> "".
std::string DirectoryPrefix(const std::string& path);

// True when `path`, or a symbolic link on the way from it, is a name the
// system gives an open descriptor (/dev/fd/N, /proc/self/fd/N; /dev/stdin
// and the like lead there): descriptor `fd`, or any when `fd` is -1. Such
// a name stands for a stream or a file opened elsewhere, not for a file of
// its own.
bool NamesDescriptor(const std::string& path, int fd = -1);

// Full path of the running executable; empty when it cannot be found.
std::string ProgramPath();

}  // namespace brevox
