#!/usr/bin/env bash
# Builds the fuzz targets (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), makes their seed inputs from the sample files
# and runs each target for a bounded time.
#
#   scripts/fuzz.sh                        60 s per target (what CI runs)
#   scripts/fuzz.sh 1800                   30 minutes per target
#   scripts/fuzz.sh 600 round_trip_fuzzer  one target only
#
# Inputs that reach new code are kept in build/fuzz/corpus/<target>/ and
# picked up again by the next run. A crash, a broken check, a hang (30 s) or
# running out of memory ends the run with a non-zero status; the input is
# saved under build/fuzz/artifacts/<target>/. Add it to
# fuzz/regression/<target>/ so the normal tests replay it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
# Every target by default, as fuzz/CMakeLists.txt lists them.
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<<"$(sed -n 's/^set(BREVOX_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)"
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no targets found in fuzz/CMakeLists.txt" >&2; exit 1; }
samples=${BREVOX_SAMPLES:-testdata}
out=build/fuzz

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
"$out/fuzz/make_fuzz_seeds" "$samples" "$out/seeds"

# Inputs a little over two blocks long reach the block-to-block paths while
# keeping each run fast.
max_len() {
  case "$1" in
    bvx_reader_fuzzer) echo 24000 ;;
    *) echo 20000 ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target" "$out/logs"
  log="$out/logs/$target.log"
  echo "== $target: ${seconds} s"
  if "$out/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
       -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/artifacts/$target/" \
       "$out/corpus/$target" "$out/seeds/$target" "fuzz/regression/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions, no failure (log: $log)"
  else
    status=1
    echo "$target: FAILED (log: $log)"
    grep -E -A40 '^==[0-9]+==ERROR|check failed|deadly signal|ALARM|out-of-memory' "$log" | head -80 || tail -40 "$log"
    ls -l "$out/artifacts/$target"
  fi
done
exit $status
