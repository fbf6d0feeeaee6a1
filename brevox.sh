#!/usr/bin/env bash
# Runs Brevox from the source tree: installs what is missing, builds the
# optimised preset and starts build/release/ui/brevox with the arguments.
#   ./brevox.sh            the window
#   ./brevox.sh FILE       compress FILE (decompress FILE.bvx) and exit
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh" >&2
cmake -S "$here" --preset release >/dev/null
cmake --build "$here/build/release" --target brevox >/dev/null
exec "$here/build/release/ui/brevox" "$@"
