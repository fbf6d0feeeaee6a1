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
ctest --preset "$preset" -j "$(nproc)"
