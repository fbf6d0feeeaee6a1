#include "cli/messages.h"

#include <cstdio>

#include "container/platform/environment.h"

namespace brevox::detail::cli {

void PrintLine(const std::string& line) { WriteText(stdout, line + "\n"); }

void PrintMessage(const std::string& message) {
  std::fflush(stdout);
  WriteText(stderr, "bvx: " + message + "\n");
}

}  // namespace brevox::detail::cli
