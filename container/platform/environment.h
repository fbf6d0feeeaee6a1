// What a program gets from the system it runs on: its arguments, environment
// variables, and text written to the user. Text is UTF-8 throughout the
// program; on Windows it is converted at these calls.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace brevox::detail {

// The program's arguments after its own name, as UTF-8 text. On POSIX they
// are argv's bytes; on Windows the Unicode command line's (argv holds the
// ANSI code page's lossy copy, and is not used).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The value of an environment variable as UTF-8 text; nothing when unset.
std::optional<std::string> EnvironmentVariable(const char* name);

// Writes `text` (UTF-8) to `stream` (stdout or stderr) as the user will read
// it: a Windows console is given the characters themselves, anything else
// (a file, a pipe, a POSIX terminal) the UTF-8 bytes.
void WriteText(std::FILE* stream, const std::string& text);

}  // namespace brevox::detail
