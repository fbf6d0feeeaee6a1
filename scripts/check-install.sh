#!/usr/bin/env bash
# Installs the release build into a scratch folder (DESTDIR), checks that
# everything is in place, and builds and runs the library examples against
# it (scripts/check-examples.sh: C++ with CMake's find_package and with
# pkg-config, C with the shared and the static library, a plugin, Python's
# ctypes). scripts/check-packages.sh does the same for the Debian packages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

build="$root/build/release"
DESTDIR="$scratch/dest" cmake --install "$build" >/dev/null
prefix_dir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
prefix="$scratch/dest$prefix_dir"
libdir=$(dirname "$(find "$prefix" -name libbrevox.a | head -n 1)")
for f in bin/brevox bin/bvx include/brevox.h include/brevox/brevox.h share/man/man1/bvx.1.gz share/man/man1/brevox.1.gz \
         share/man/man3/libbrevox.3.gz share/bash-completion/completions/bvx share/applications/brevox.desktop \
         share/mime/packages/brevox.xml share/icons/hicolor/scalable/apps/brevox.svg; do
  [ -f "$prefix/$f" ] || { echo "check-install: $f was not installed" >&2; exit 1; }
done
[ -L "$libdir/libbrevox.so" ] && [ -f "$libdir/libbrevox.so.0" ] || { echo "check-install: no shared library" >&2; exit 1; }

# The staged tree is not where the loader looks.
export LD_LIBRARY_PATH="$libdir"
"$root/scripts/check-examples.sh" "$prefix" "$scratch/examples"
echo "check-install: installed tree and the library examples (C++, C, plugin, Python) are fine"
