// Start-up: the standard key, and command-line mode (one path on the command
// line: compress or decompress it, delete the source, end).
#pragma once

#include <string>
#include <vector>

#include "container/file_operations.h"
#include "ui/shared_state.h"

namespace brevox::detail {

// Reads the first line of "readme.txt" beside the program into the password
// (ReadKeyFile: CR, LF or byte 26 ends it). A missing file is no error; a
// read error after opening is.
void LoadStandardKey(SharedState& state, const std::string& program_path);

// Arguments joined by single spaces: a path split at blanks is whole again.
std::string JoinArguments(const std::vector<std::string>& arguments);

// Compresses or decompresses `path` as its name says, with the matching
// delete option forced on. Errors propagate to the caller.
FileOutcome RunCommandLine(SharedState& state, const std::string& path);

}  // namespace brevox::detail
