#!/usr/bin/env bash
# Checks that the project's own C++ sources follow .clang-format, with the
# clang-format the style was written for (14). Prints each place that
# differs; exit status 1 when there is one. clang-format-14 -i FILE fixes a file.
set -euo pipefail
cd "$(dirname "$0")/.."

find engine container ui cli include tests fuzz bench examples \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format-14 --dry-run --Werror
echo "check-format: every source file follows .clang-format"
