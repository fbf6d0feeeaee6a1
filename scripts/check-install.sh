#!/usr/bin/env bash
# Installs the release build into a scratch prefix, builds the example
# program against it with CMake's find_package and with pkg-config, runs
# both, and builds the Debian package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$root/build/release" --prefix "$scratch/prefix" >/dev/null
for f in bin/brevox bin/bvx include/brevox/brevox.h share/man/man1/bvx.1 share/man/man1/brevox.1 \
         share/bash-completion/completions/bvx; do
  [ -f "$scratch/prefix/$f" ] || { echo "check-install: $f was not installed" >&2; exit 1; }
done

cmake -S "$root/examples/library" -B "$scratch/example" -G Ninja \
      -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/example" >/dev/null
"$scratch/example/bvx_example"

pc_dir=$(dirname "$(find "$scratch/prefix" -name brevox.pc | head -n 1)")
g++ -std=c++20 "$root/examples/library/main.cpp" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs brevox) -o "$scratch/example-pc"
"$scratch/example-pc"

(cd "$root/build/release" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$root"/build/release/brevox_*.deb)
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/bvx' <<<"$contents" || { echo "check-install: bvx missing from $deb" >&2; exit 1; }
echo "check-install: installed tree, example program (CMake and pkg-config) and $(basename "$deb") are fine"
