// Writes bvx's bash completion, made from its option table, to standard
// output; run by the build.
#include <cstdio>

#include "cli/bvx_options.h"

int main() {
  const std::string script = brevox::detail::cli::BashCompletion();
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
