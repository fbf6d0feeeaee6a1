#!/usr/bin/env bash
# Builds the Windows programs with the MinGW-w64 cross compilers (presets
# windows and windows-x86) and runs the 64-bit build's tests under Wine
# (32-bit programs cannot run here); prints how long each step took.
# ./test.sh runs it when Wine and the cross compilers are installed.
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

# The prefix the toolchain file gives the emulator.
export WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  step "Wine prefix (first start)" wine wineboot --init
fi
# A Windows program kept running for the whole run: while one runs, Wine
# keeps its server and system processes up. Without it they stop after
# each test and the next test waits about two seconds for them again.
# The command interpreter waits for input; closing it ends the program.
coproc keepalive { wine cmd >/dev/null 2>&1; }
stop_wine() {
  exec {keepalive[1]}>&-
  wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT
# The programs' own settings in the caller's environment would change what
# the tests see.
unset BREVOX_CODEPAGE BVX_PASSWORD BREVOX_TEST_PAUSE
step "windows tests under Wine" ctest --preset windows -j "$(nproc)"

echo "test-windows: Windows builds and tests: $((SECONDS - started)) s"
