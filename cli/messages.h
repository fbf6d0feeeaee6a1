// What bvx prints: listings on standard output, "bvx: ..." messages on
// standard error, both as UTF-8 text the console shows as it is.
#pragma once

#include <string>

namespace brevox::detail::cli {

// A line on standard output.
void PrintLine(const std::string& line);
// "bvx: <message>" on standard error, after what standard output holds.
void PrintMessage(const std::string& message);

}  // namespace brevox::detail::cli
