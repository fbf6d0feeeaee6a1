// Path strings: the last component, the folder part, the running program.
#pragma once

#include <string>

namespace brevox {

// "dir/name" -> "name"; "name" -> "name".
std::string BaseName(const std::string& path);
// "dir/name" -> "dir/"; "name" -> "".
std::string DirectoryPrefix(const std::string& path);

// Full path of the running executable; empty when it cannot be found.
std::string ProgramPath();

}  // namespace brevox
