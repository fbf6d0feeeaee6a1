#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs it:
#   ./brevox.sh FILE       compress FILE (or decompress FILE.bvx), delete the source
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
exec "$root/build/release/ui/brevox" "$@"
