#!/usr/bin/env bash
# Builds the Windows programs with the MinGW-w64 cross compilers (presets
# windows and windows-x86) and their installers and portable .zip files
# (cpack), and runs the 64-bit build's tests under Wine (32-bit programs
# cannot run here): the suites, the same bytes as the Linux programs, the
# window and a drop onto the icon on Xvfb (tests/win32/desktop_test.sh),
# the installer (tests/win32/installer_test.sh). Prints how long each step
# took. ./test.sh runs it when Wine and the cross compilers are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
started=$SECONDS

# step LABEL COMMAND...: runs COMMAND and prints how long it took.
step() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  echo "test-windows: $label: $((SECONDS - start)) s"
}
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

step "windows build" build windows
step "windows-x86 build" build windows-x86
# The installers and portable .zip files (NSIS and ZIP, by CPack).
packages() { (cd "build/$1" && cpack >/dev/null) && ls "build/$1/packages/"Brevox-*; }
step "windows packages" packages windows
step "windows-x86 packages" packages windows-x86

# The prefix the toolchain file gives the emulator.
export WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  step "Wine prefix (first start)" wine wineboot --init
fi
# Wine left running in the prefix by an earlier run is ended first.
wineserver -k 2>/dev/null || true
# A Windows program kept running for the whole run: while one runs, Wine
# keeps its server and system processes up. Without it they stop after
# each test and the next test waits about two seconds for them again.
# The command interpreter waits for input; closing it ends the program.
coproc keepalive { wine cmd >/dev/null 2>&1; }
# Wine's own processes (services, the desktop) start with the first program
# and keep its standard streams: they must not get a pipe that ctest waits
# to see closed.
wine cmd /c exit </dev/null >/dev/null 2>&1
stop_wine() {
  # Gone already when a test ended Wine itself.
  if [ -n "${keepalive[1]:-}" ]; then exec {keepalive[1]}>&-; fi
  wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT
# The programs' own settings in the caller's environment would change what
# the tests see.
unset BREVOX_CODEPAGE BVX_PASSWORD BREVOX_TEST_PAUSE
step "windows tests under Wine" ctest --preset windows -j "$(nproc)"

# The same bytes from both systems: every sample file compressed by the
# Linux bvx and by bvx.exe under Wine (same name, same time), and each
# read back by the other.
same_bytes() {
  local linux=build/release/cli/bvx windows=build/windows/cli/bvx.exe dir file name
  if [ ! -x "$linux" ]; then
    echo "test-windows: no $linux (./test.sh builds it first): Linux and Windows bytes not compared"
    return 0
  fi
  dir=$(mktemp -d)
  for file in testdata/*; do
    name=$(basename "$file")
    cp "$file" "$dir/$name"
    touch -d '2020-02-02 12:00:00' "$dir/$name"
    "$linux" -c "$dir/$name" > "$dir/linux.bvx"
    (cd "$dir" && wine "$OLDPWD/$windows" -c "$name") > "$dir/windows.bvx"
    cmp "$dir/linux.bvx" "$dir/windows.bvx" || { echo "test-windows: $name: bvx.exe wrote other bytes"; exit 1; }
    (cd "$dir" && wine "$OLDPWD/$windows" -dc linux.bvx) | cmp - "$file" || { echo "test-windows: $name: bvx.exe misread"; exit 1; }
    "$linux" -dc "$dir/windows.bvx" | cmp - "$file" || { echo "test-windows: $name: bvx misread bvx.exe's file"; exit 1; }
  done
  rm -rf "$dir"
  echo "test-windows: bvx and bvx.exe wrote the same bytes for all $(ls testdata | wc -l) sample files, and read each other's"
}
step "same bytes on Linux and Windows" same_bytes

# The tests of the desktop and of the installer take the Linux program as
# the reference for the bytes and times it writes.
with_linux_program() {
  if [ ! -x build/release/ui/brevox ]; then
    echo "test-windows: no build/release/ui/brevox (./test.sh builds it first): $1 not tested"
    return 0
  fi
  "$2" build/windows build/release
}
# The window and command-line mode as the desktop starts them, under Wine on
# Xvfb; the 64-bit installer in a Wine prefix of its own, the portable .zip.
step "the window and a drop onto the icon, under Wine on Xvfb" \
  with_linux_program "the window is" tests/win32/desktop_test.sh
step "the installer: silent install, file type, uninstall" \
  with_linux_program "the installer is" tests/win32/installer_test.sh

echo "test-windows: Windows builds and tests: $((SECONDS - started)) s"
