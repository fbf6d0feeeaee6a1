#!/usr/bin/env bash
# Installs what is missing, builds the optimised preset and runs every test.
#   ./test.sh            optimised build
#   ./test.sh debug      AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}

scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# The programs' own settings in the caller's environment would change what
# the tests see.
unset BREVOX_CODEPAGE BVX_PASSWORD BREVOX_TEST_PAUSE
ctest --preset "$preset" -j "$(nproc)"
