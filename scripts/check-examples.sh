#!/usr/bin/env bash
# Builds and runs the library examples against an installed tree, as other
# projects would use it:
#   scripts/check-examples.sh PREFIX SCRATCH
# PREFIX is where the library is installed (the unpacked packages' usr, a
# staged install); its shared library must be loadable (LD_LIBRARY_PATH).
# SCRATCH is an empty folder for the builds. The C++ example is built with
# CMake's find_package and with pkg-config; the C example with pkg-config,
# against the shared and the static library; a plugin (a shared library of
# its own) links libbrevox.a and -lbrevox; the Python example uses the
# shared library through ctypes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix=$1
scratch=$2
fail() { echo "check-examples: $*" >&2; exit 1; }
mkdir -p "$scratch"

pc_file=$(find "$prefix" -name brevox.pc | head -n 1)
[ -n "$pc_file" ] || fail "no brevox.pc under $prefix"
export PKG_CONFIG_LIBDIR="${pc_file%/*}"
libdir=$(pkg-config --variable=libdir brevox)
[ -f "$libdir/libbrevox.a" ] && [ -f "$libdir/libbrevox.so" ] || fail "brevox.pc names $libdir, which holds no library"
pc_cflags=$(pkg-config --cflags brevox)
pc_libs=$(pkg-config --libs brevox)

# C++: find_package (target Brevox::brevox, the shared library).
cmake -S "$root/examples/library" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
found=$(sed -n 's/^Brevox_DIR:PATH=//p' "$scratch/cmake/CMakeCache.txt")
[ "$found" -ef "$libdir/cmake/Brevox" ] || fail "find_package(Brevox) found $found, not the installed package"
cmake --build "$scratch/cmake" >/dev/null
echo -n "find_package build:   "
"$scratch/cmake/bvx_example"

# C++ through pkg-config, which names no language standard.
g++ -std=c++20 "$root/examples/library/main.cpp" $pc_cflags $pc_libs -o "$scratch/example-pc"
echo -n "pkg-config build:     "
"$scratch/example-pc"

# C, shared and static.
gcc -std=c99 -Wall -Werror "$root/examples/c/example.c" $pc_cflags $pc_libs -o "$scratch/c-shared"
readelf -d "$scratch/c-shared" | grep -q 'libbrevox.so' || fail "the C example did not link the shared library"
echo -n "C, shared library:    "
"$scratch/c-shared"
gcc -std=c99 "$root/examples/c/example.c" $pc_cflags "$libdir/libbrevox.a" $(pkg-config --static --libs-only-l brevox | sed 's/-lbrevox//') \
    -o "$scratch/c-static"
readelf -d "$scratch/c-static" | grep -q 'libbrevox.so' && fail "the static C example still needs the shared library"
echo -n "C, static library:    "
"$scratch/c-static"

# A plugin: position-independent code throughout, so libbrevox.a links into
# a shared library as -lbrevox does.
g++ -std=c++20 -shared -fPIC "$root/examples/plugin/plugin.cpp" $pc_cflags "$libdir/libbrevox.a" -o "$scratch/plugin-static.so"
g++ -std=c++20 -shared -fPIC "$root/examples/plugin/plugin.cpp" $pc_cflags $pc_libs -o "$scratch/plugin-shared.so"
for plugin in plugin-static plugin-shared; do
  python3 -c "import ctypes, sys; sys.exit(ctypes.CDLL(sys.argv[1]).plugin_round_trip())" "$scratch/$plugin.so" \
    || fail "$plugin.so did not round-trip"
done
echo "plugins:              libbrevox.a and -lbrevox linked into a shared library, round trip ok"

# Python through ctypes.
echo -n "Python:               "
python3 "$root/examples/python/brevox_ctypes.py" "$libdir/libbrevox.so"
