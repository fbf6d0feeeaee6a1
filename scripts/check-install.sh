#!/usr/bin/env bash
# Installs the release build into a scratch folder (DESTDIR, so the
# pkg-config file's paths stay the configured ones), builds the example
# program against it with CMake's find_package and with pkg-config, and runs
# both. scripts/check-packages.sh does the same for the Debian packages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

build="$root/build/release"
DESTDIR="$scratch/dest" cmake --install "$build" >/dev/null
prefix_dir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
prefix="$scratch/dest$prefix_dir"
for f in bin/brevox bin/bvx include/brevox/brevox.h share/man/man1/bvx.1.gz share/man/man1/brevox.1.gz \
         share/bash-completion/completions/bvx share/applications/brevox.desktop \
         share/mime/packages/brevox.xml share/icons/hicolor/scalable/apps/brevox.svg; do
  [ -f "$prefix/$f" ] || { echo "check-install: $f was not installed" >&2; exit 1; }
done

cmake -S "$root/examples/library" -B "$scratch/example" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example" >/dev/null
"$scratch/example/bvx_example"

pc_dir=$(dirname "$(find "$prefix" -name brevox.pc | head -n 1)")
g++ "$root/examples/library/main.cpp" \
    $(PKG_CONFIG_SYSROOT_DIR="$scratch/dest" PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs brevox) \
    -o "$scratch/example-pc"
"$scratch/example-pc"
echo "check-install: installed tree and example program (CMake and pkg-config) are fine"
