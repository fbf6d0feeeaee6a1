#!/usr/bin/env bash
# Runs bvx and brevox many times against the ways files get lost: two inputs
# or two processes on one output, and signals at random moments. Prints, per
# case, how many runs, how many files were lost and how many temporary files
# were left behind (all should be 0). Builds the release programs first.
#   scripts/stress-data-safety.sh [RUNS]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target bvx brevox >/dev/null) || exit 1
bvx="$root/build/release/cli/bvx"
brevox="$root/build/release/ui/brevox"
runs=${1:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

temps() { find "$1" -name '.brevox-*' | wc -l; }

# Two .bvx files with the same stored name "a".
make_pair() {
  local d=$1
  mkdir -p "$d/s1" "$d/s2"
  head -c 300000 /dev/urandom >"$d/s1/a"; head -c 300000 /dev/urandom >"$d/s2/a"
  "$bvx" -q "$d/s1/a" && "$bvx" -q "$d/s2/a"
  mv "$d/s1/a.bvx" "$d/x1.bvx"; mv "$d/s2/a.bvx" "$d/x2.bvx"
}
# Lost: an original neither restored nor still in its .bvx.
lost_of_pair() {
  local d=$1 lost=0
  for i in 1 2; do
    if [ ! -e "$d/x$i.bvx" ] && ! cmp -s "$d/a" "$d/s$i/a"; then lost=$((lost + 1)); fi
  done
  echo $lost
}

report() { printf '%-58s runs %4d  lost %d  temporary files left %d\n' "$1" "$2" "$3" "$4"; }

# With -f, a run that starts after another has finished replaces its output
# by request, as gzip -f does; runs that overlap are still refused.
for case in "one run, -T 2" "one run, -T 2 -f" "two processes" "two overlapping processes, -f"; do
  lost=0 left=0
  for ((r = 0; r < runs; r++)); do
    d="$work/pair$r"; make_pair "$d"
    case "$case" in
      "one run, -T 2") "$bvx" -q -d --rm -T 2 "$d/x1.bvx" "$d/x2.bvx" ;;
      "one run, -T 2 -f") "$bvx" -q -d -f --rm -T 2 "$d/x1.bvx" "$d/x2.bvx" ;;
      "two processes") "$bvx" -q -d --rm "$d/x1.bvx" & "$bvx" -q -d --rm "$d/x2.bvx"; wait ;;
      "two overlapping processes, -f")
        BREVOX_TEST_PAUSE=before-commit "$bvx" -q -d --rm -f "$d/x1.bvx" & first=$!
        # (Run from a terminal, a stopped job's state reads "T+".)
        until [[ $(ps -o stat= -p $first) == T* ]]; do kill -0 $first 2>/dev/null || break; sleep 0.01; done
        "$bvx" -q -d -f --rm "$d/x2.bvx"; kill -CONT $first; wait ;;
    esac
    lost=$((lost + $(lost_of_pair "$d"))); left=$((left + $(temps "$d"))); rm -rf "$d"
  done
  report "bvx -d --rm, same stored name, $case" "$runs" "$lost" "$left"
done

# Signals at random moments of a 4 MB operation: the source must stay whole.
head -c 4000000 /dev/urandom >"$work/orig"
"$bvx" -q -k -o "$work/orig.bvx" "$work/orig"
for program in bvx brevox; do
  for op in compress decompress; do
    lost=0 left=0
    for ((r = 0; r < runs; r++)); do
      d="$work/sig$r"; mkdir -p "$d"
      if [ $op = compress ]; then cp "$work/orig" "$d/f"; src="$d/f"; else cp "$work/orig.bvx" "$d/f.bvx"; src="$d/f.bvx"; fi
      want=$(sha1sum <"$src")
      if [ $program = bvx ]; then args=(--rm); [ $op = decompress ] && args=(-d --rm); "$bvx" -q "${args[@]}" "$src" 2>/dev/null &
      else env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brevox" "$src" 2>/dev/null & fi
      pid=$!
      sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
      signals=(INT TERM HUP); kill -"${signals[RANDOM % 3]}" $pid 2>/dev/null; wait $pid 2>/dev/null
      # Lost: the source gone without a complete output in its place.
      if [ ! -e "$src" ]; then
        if [ $op = compress ]; then got=$("$bvx" -dc "$d/f.bvx" 2>/dev/null | sha1sum); else got=$(sha1sum <"$d/orig"); fi
        [ "$got" = "$(sha1sum <"$work/orig")" ] || lost=$((lost + 1))
      elif [ "$(sha1sum <"$src")" != "$want" ]; then lost=$((lost + 1)); fi
      left=$((left + $(temps "$d"))); rm -rf "$d"
    done
    report "$program $op, SIGINT/TERM/HUP at a random moment" "$runs" "$lost" "$left"
  done
done
