#!/usr/bin/env bash
# Runs Brevox from the source tree: installs what is missing, builds the
# optimised preset and starts build/release/ui/brevox with the arguments.
#   ./brevox.sh            the window
#   ./brevox.sh FILE       compress FILE (decompress FILE.bvx) and exit
# On a fresh machine installing and building take several minutes; both
# show their progress on standard error. When everything is there, nothing
# is printed before the program starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build/release"
"$here/scripts/install-deps.sh" >&2
if [ ! -f "$build/CMakeCache.txt" ]; then echo "Configuring the build ($build)..." >&2; fi
cmake -S "$here" --preset release >/dev/null
# A dry run tells whether there is anything to build; then the build shows
# its own progress ([step/steps] per file).
if cmake --build "$build" --target brevox -- -n 2>/dev/null | grep -q '^\['; then
  echo "Building brevox (the first build takes a few minutes)..." >&2
  cmake --build "$build" --target brevox >&2
fi
exec "$build/ui/brevox" "$@"
