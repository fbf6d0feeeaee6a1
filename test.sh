#!/usr/bin/env bash
# Installs what is missing, builds the optimised preset and runs every test;
# then the Windows builds and their tests under Wine, when Wine and the
# MinGW-w64 cross compilers are installed (scripts/install-deps.sh windows).
#   ./test.sh            optimised build (and the Windows builds)
#   ./test.sh debug      AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}

scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# The programs' own settings in the caller's environment would change what
# the tests see.
unset BREVOX_CODEPAGE BVX_PASSWORD BREVOX_TEST_PAUSE BREVOX_TEST_CLOCK_OFFSET BREVOX_TEST_NAMED_OUTPUTS
ctest --preset "$preset" -j "$(nproc)"

if [ "$preset" = release ]; then
  if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
    command -v i686-w64-mingw32-g++-posix >/dev/null; then
    scripts/test-windows.sh
  else
    echo "test.sh: no Wine or MinGW-w64 compilers, so no Windows build (scripts/install-deps.sh windows installs them)"
  fi
fi
