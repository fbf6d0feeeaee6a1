// What bvx prints: listings on standard output, "bvx: ..." messages on
// standard error, both as UTF-8 text the console shows as it is.
#pragma once

#include <optional>
#include <string>

namespace brevox::detail::cli {

// A line on standard output.
void PrintLine(const std::string& line);
// At the end of a run: flushes standard output and, when anything written
// to it was lost (a full disk, a closed stream), says why: "Cannot write
// standard output: <reason>".
std::optional<std::string> StandardOutputError();
// "bvx: <message>" on standard error, after what standard output holds.
void PrintMessage(const std::string& message);

}  // namespace brevox::detail::cli
