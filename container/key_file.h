// Key files: the standard key "readme.txt" beside the window program and the
// file bvx --password-file names. Their first line is the password.
//
// A line ends at a carriage return, a line feed or byte 26 (the old
// end-of-text mark), or at the end of the file, and is read whole however
// long it is. Text files on Linux end their lines with a line feed, so a
// file holding "secret" and a line end gives the key "secret" here just as
// the same text gives it on the systems the format comes from, where lines
// end with CR LF.
#pragma once

#include <optional>
#include <string>

#include "container/byte_stream.h"

namespace brevox::detail {

// The first line's bytes, without its end.
std::string ReadKeyLine(ByteSource& file);

// The first line of the file at `path`; nothing when the file cannot be
// opened. A read error after it was opened raises FileError ("Cannot read
// <path>: ...", e.g. for a folder).
std::optional<std::string> ReadKeyFile(const std::string& path);

}  // namespace brevox::detail
