#!/usr/bin/env bash
# Builds the optimised programs and measures Brevox against gzip, libdeflate's
# gzip, zstd, lz4 and xz on the sample corpus, a binary of several MB (the
# Qt core library the program is built with) and generated worst cases (among
# them the input of each slow_input_search family that is slowest against
# gzip -6), with the library at levels 1 and 9 too, two threads on one file,
# 300 small files and a 1-byte file. The slow-input search also checks every
# input it makes against the reference encoder. Then the engine's time for
# small files in-process, against the engine of an earlier commit (--baseline
# REV, default d5d54bf: the engine before the third round of speed work),
# built from git in a scratch folder. The table goes to
# bench/results/results.md, the search's report to slow_inputs.txt, the
# chart to throughput.png.
#   bench/run.sh [--quick] [--baseline REV]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
results="$root/bench/results"
baseline=d5d54bf
passed=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    *) passed+=("$1"); shift ;;
  esac
done
"$root/scripts/install-deps.sh" bench
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The input of each generated family that is slowest against gzip -6.
size=$((4 << 20))
if [[ " ${passed[*]-} " == *" --quick "* ]]; then size=$((1 << 20)); fi
mkdir -p "$results" "$scratch/families"
"$root/build/release/bench/slow_input_search" --random 0 --gzip --verify --size "$size" --show 10 \
  --write "$scratch/families" | tee "$results/slow_inputs.txt" >&2
"$root/build/release/bench/compare_tools" "$root/testdata" "$results" \
  "$root/build/release/cli/bvx" "$root/build/release/ui/brevox" --families "$scratch/families" \
  --binary "$(readlink -f "$(pkg-config --variable=libdir Qt6Core 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/libQt6Core.so")" \
  ${passed[@]+"${passed[@]}"}

# Small files in-process: this engine against the baseline's, three times
# in turn (a slow spell of the machine then falls on both).
current="$root/build/release/bench/engine_bench"
old=""
if git -C "$root" rev-parse --verify --quiet "$baseline^{commit}" >/dev/null; then
  mkdir -p "$scratch/baseline"
  git -C "$root" archive "$baseline" | tar -x -C "$scratch/baseline"
  cmake -S "$scratch/baseline" -B "$scratch/baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBREVOX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$scratch/baseline/build" --target engine_bench >/dev/null
  old="$scratch/baseline/build/bench/engine_bench"
fi
{
  echo
  echo "## Small files in-process, against the engine of $baseline"
  echo
  echo "engine_bench --small (CPU time per whole file: reset, then every block), this build and $baseline in turn:"
  echo
  echo '```'
  for round in 1 2 3; do
    echo "this build, round $round:"
    "$current" --small --runs 15
    if [ -n "$old" ]; then
      echo "$baseline, round $round:"
      "$old" --small --corpus "$root/testdata" --runs 15
    fi
  done
  echo '```'
  [ -n "$old" ] || echo "($baseline is not in this repository's history: no baseline run.)"
} | tee -a "$results/results.md"
