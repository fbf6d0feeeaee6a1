#!/usr/bin/env bash
# Runs the real program under valgrind (memcheck): a compression and a
# decompression of a small multi-block file, then two runs that fail (a
# damaged compressed file, a missing file). Any memory error, any leak or a
# file descriptor left open at exit fails the check.
#
#   scripts/valgrind-check.sh [PROGRAM]     default: build/release/ui/brevox
#
# Needs a build without sanitizers; ctest runs it as ValgrindCheck.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program=$(realpath "${1:-$root/build/release/ui/brevox}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# Runs valgrind on the program; $1 is the exit status the program must give.
# Blocks still reachable at exit are not counted: the window toolkit's
# libraries (glib) allocate some in their load-time initialisers.
check() {
  local expected=$1
  shift
  local log="$work/valgrind.log" status=0
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --track-fds=yes --log-file="$log" \
    "$program" "$@" 2>"$work/stderr" || status=$?
  # Descriptors the program opened itself and left open at exit (valgrind
  # lists them, apart from the standard three and inherited ones).
  local leaked_fds
  leaked_fds=$(awk '/Open file descriptor/ { pending = 1; next }
                    pending { if ($0 !~ /inherited from parent/) n++; pending = 0 }
                    END { print n + 0 }' "$log")
  local bad=0
  [ "$status" -eq "$expected" ] || bad=1  # valgrind's own failure is status 99
  [ "$leaked_fds" -eq 0 ] || bad=1
  if grep -q 'ERROR SUMMARY: [1-9]\|definitely lost\|indirectly lost\|possibly lost\|still reachable' "$log"; then bad=1; fi
  if [ "$bad" -ne 0 ]; then
    echo "FAILED: brevox $* (exit $status, expected $expected, descriptors left open: $leaked_fds)"
    cat "$log" "$work/stderr"
    failures=$((failures + 1))
  else
    echo "ok: brevox $* (exit $status)"
  fi
}

# Three blocks of text that changes from line to line.
for i in $(seq 1 700); do echo "line $i: $((i * 7919 % 1009)) checked under valgrind"; done > "$work/sample.txt"
cp "$work/sample.txt" "$work/expected.txt"

check 0 "$work/sample.txt"
[ -f "$work/sample.txt.bvx" ] && [ ! -e "$work/sample.txt" ] || { echo "FAILED: no compressed file"; failures=$((failures + 1)); }
cp "$work/sample.txt.bvx" "$work/damaged.bvx"
check 0 "$work/sample.txt.bvx"
cmp "$work/sample.txt" "$work/expected.txt" || { echo "FAILED: decompressed file differs"; failures=$((failures + 1)); }

rm "$work/sample.txt"
truncate -s -5 "$work/damaged.bvx"
check 1 "$work/damaged.bvx"
check 1 "$work/missing"

[ "$failures" -eq 0 ] || exit 1
echo "valgrind: no errors, no leaks, no descriptors left open"
