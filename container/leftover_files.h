// Temporary files that processes killed while writing left in a folder.
// A later run that writes into the folder removes those older than a day
// that no process holds (container/platform/leftovers.h) and says so; each
// front end words it. The library removes none: it has nobody to tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevox::detail {

// A day: a writer changes its file as it writes, so a file unchanged that
// long was left behind even by a writer that cannot be asked (one that
// took no lock).
inline constexpr std::int64_t kLeftoverAge = 24 * 60 * 60;

// Removes the leftovers in `folder` ("" for the current folder) as of
// `now` (seconds since 1970, UTC); their names, in order.
std::vector<std::string> RemoveLeftovers(const std::string& folder, std::int64_t now);

// The same for the folder an output at `output_path` goes to, once per
// folder for the life of the process (a batch writes many files into one
// folder). Safe from several threads.
std::vector<std::string> RemoveLeftoversOnce(const std::string& output_path, std::int64_t now);

// Now, for judging leftovers: the system's clock (moved by a test hook,
// BREVOX_TEST_CLOCK_OFFSET, in builds that have them).
std::int64_t LeftoverClock();

}  // namespace brevox::detail
