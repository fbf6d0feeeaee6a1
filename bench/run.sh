#!/usr/bin/env bash
# Builds the optimised programs and measures Brevox against gzip, libdeflate's
# gzip, zstd, lz4 and xz on the sample corpus, a binary of several MB (the
# Qt core library the program is built with) and generated worst cases. The table goes to
# bench/results/results.md, the chart to bench/results/throughput.png.
#   bench/run.sh [--quick]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" bench
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
"$root/build/release/bench/compare_tools" "$root/testdata" "$root/bench/results" \
  "$root/build/release/cli/bvx" "$root/build/release/ui/brevox" \
  --binary "$(readlink -f "$(pkg-config --variable=libdir Qt6Core 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/libQt6Core.so")" "$@"
