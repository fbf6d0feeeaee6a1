#!/usr/bin/env bash
# Builds the optimised programs and measures Brevox against gzip, libdeflate's
# gzip, zstd, lz4 and xz on the sample corpus, a binary of several MB (the
# Qt core library the program is built with) and generated worst cases (among
# them the input of each slow_input_search family that is slowest against
# gzip -6), with the library at levels 1 and 9 too. The table goes to
# bench/results/results.md, the chart to bench/results/throughput.png.
#   bench/run.sh [--quick]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" bench
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
# The input of each generated family that is slowest against gzip -6.
families="$(mktemp -d)"
trap 'rm -rf "$families"' EXIT
size=$((4 << 20))
if [[ " $* " == *" --quick "* ]]; then size=$((1 << 20)); fi
"$root/build/release/bench/slow_input_search" --random 0 --gzip --size "$size" --show 10 --write "$families" >&2
"$root/build/release/bench/compare_tools" "$root/testdata" "$root/bench/results" \
  "$root/build/release/cli/bvx" "$root/build/release/ui/brevox" --families "$families" \
  --binary "$(readlink -f "$(pkg-config --variable=libdir Qt6Core 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/libQt6Core.so")" "$@"
