#!/usr/bin/env bash
# bvx.exe under Wine against the Linux bvx: the same engine code, built by
# MinGW-w64 for Windows and by g++ for Linux. Two figures each:
#  - the engine in-process (engine_bench on the sample files, CPU time), so
#    that Wine's start-up does not count;
#  - whole programs on the sample files concatenated to 24 MB, compressing
#    and decompressing (median of 5 wall-clock runs, with Wine's server kept
#    up, as a Windows system keeps its own).
# Writes bench/results/windows.md.
#   bench/windows.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh windows
for preset in release windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target bvx engine_bench >/dev/null
done
export WINEPREFIX=$root/build/windows/wine-prefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || wine wineboot --init >/dev/null 2>&1
coproc keepalive { wine cmd >/dev/null 2>&1; }
trap 'exec {keepalive[1]}>&-; wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
scratch=$(mktemp -d)

# engine_bench's corpus rows: name, encode MB/s, decode MB/s.
engine_rows() { "$@" --no-reference --wall --runs 5 | tr -d '\r' | awk '$NF == "ok" {print $1, $(NF-3), $(NF-1)}'; }
engine_rows build/release/bench/engine_bench > "$scratch/linux.txt"
engine_rows wine build/windows/bench/engine_bench.exe --corpus "Z:$root/testdata" > "$scratch/windows.txt" || true

while [ "$(stat -c %s "$scratch/big" 2>/dev/null || echo 0)" -lt 24000000 ]; do cat testdata/* >> "$scratch/big"; done
# median NAME COMMAND...: median wall-clock seconds of 5 runs.
median() {
  local times=() i start end
  for i in 1 2 3 4 5; do
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}
cd "$scratch"
linux_c=$(median "$root/build/release/cli/bvx" -f -o linux.bvx big)
windows_c=$(median wine "$root/build/windows/cli/bvx.exe" -f -o windows.bvx big)
cmp linux.bvx windows.bvx
linux_d=$(median "$root/build/release/cli/bvx" -dc linux.bvx)
windows_d=$(median wine "$root/build/windows/cli/bvx.exe" -dc linux.bvx)
# What starting a program costs: a Windows system starts bvx.exe without
# Wine's loader and its translation of the first system calls.
linux_s=$(median "$root/build/release/cli/bvx" --version)
windows_s=$(median wine "$root/build/windows/cli/bvx.exe" --version)
cd "$root"

{
  echo "# bvx.exe under Wine against the Linux bvx"
  echo
  echo "Made by \`bench/windows.sh\` on $(date -u +%Y-%m-%d). Same engine code: MinGW-w64 g++ 12 (static, x86-64) against g++ 12."
  echo
  echo "## The engine in-process (engine_bench, wall-clock, median of 5: the thread CPU clock under Wine is too coarse)"
  echo
  echo "| input | encode MB/s Linux | encode MB/s Windows | ratio | decode MB/s Linux | decode MB/s Windows | ratio |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  # The same rows in the same order on both sides.
  paste -d ' ' "$scratch/linux.txt" "$scratch/windows.txt" |
    awk '{printf "| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", $1, $2, $5, $5/$2, $3, $6, $6/$3}'
  echo
  echo "## Whole programs, 24 MB (sample files concatenated), wall-clock median of 5"
  echo
  echo "| | Linux bvx | bvx.exe under Wine | Windows / Linux time | the same, each less its start (\`--version\`) |"
  echo "|---|---:|---:|---:|---:|"
  row() {
    printf '| %s | %.3f s | %.3f s | %.2f | %.2f |\n' "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)" \
      "$(echo "($3 - $windows_s) / ($2 - $linux_s)" | bc -l)"
  }
  row compress "$linux_c" "$windows_c"
  row decompress "$linux_d" "$windows_d"
  printf '| start (`--version`) | %.3f s | %.3f s | | |\n' "$linux_s" "$windows_s"
  echo
  echo "Both wrote the same bytes (cmp)."
} > bench/results/windows.md
cat bench/results/windows.md
