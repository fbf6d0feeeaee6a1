// The temporary files outputs are written to (OutputFile), and those that a
// process killed while writing (SIGKILL, a crash, a power cut) left behind.
//
// A writer holds its temporary file for as long as it exists: on POSIX a
// lock (flock) on it, which the system drops with the last descriptor of a
// process that ends in any way; on Windows its handle, which shares neither
// reading nor writing. A file is a leftover only when nobody holds it, and
// only a file of exactly our own name, so nothing else is ever removed.
#pragma once

#include <cstdint>
#include <string>

namespace brevox::detail {

// ".brevox-" + 16 lowercase hexadecimal digits of `random` + ".tmp".
std::string TemporaryFileName(std::uint64_t random);
// True for such a name, and for no other.
bool IsTemporaryFileName(const std::string& name);

// Removes `path` when it is a leftover: a regular file (not a link) with
// one name, unchanged for at least `age` seconds before `now` (seconds
// since 1970, UTC) by its change time, which no program can set back, and
// held by no process. True when it was removed; false, and nothing done,
// in every other case (held, too young, not a plain file, not to be opened
// or removed). The caller checks the name (IsTemporaryFileName).
bool RemoveIfAbandoned(const std::string& path, std::int64_t now, std::int64_t age);

}  // namespace brevox::detail
