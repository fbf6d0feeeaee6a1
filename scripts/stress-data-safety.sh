#!/usr/bin/env bash
# Runs bvx and brevox many times against the ways files get lost: two inputs
# or two processes on one output, signals at random moments, a .bvx from
# elsewhere that claims a time in the future, compressing and decompressing
# one file at the same time, damaged files, and runs killed outright. Prints,
# per case, how many runs, how many files were lost (or wrong bytes
# reported as success) and how many temporary files were left behind (all
# should be 0). Builds the release programs first.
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

no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

# A .bvx from elsewhere storing the name of a file that exists, with a time
# in the future: it must replace nothing, -f or not. Lost: the file there
# changed.
head -c 20000 /dev/urandom >"$work/payload"
"$bvx" -q -k -o "$work/hostile.bvx" "$work/payload"
name_length=$(od -An -tu1 -j11 -N1 "$work/hostile.bvx" | tr -d ' ')
for case in "brevox F.bvx" "bvx -d" "bvx -d -f --rm" "bvx -d -f -o"; do
  lost=0 left=0
  for ((r = 0; r < runs; r++)); do
    d="$work/future$r"; mkdir -p "$d"
    # The stored name becomes "victim" (the header's name field is
    # rewritten, its length kept: "payload" has 7 bytes, so does "victim_").
    cp "$work/hostile.bvx" "$d/cute-cat.bvx"
    printf 'victim_' | dd of="$d/cute-cat.bvx" bs=1 seek=12 conv=notrunc status=none
    [ "$name_length" = 7 ] || { echo "unexpected name length"; exit 1; }
    # A stored time from 1 to 80 years ahead.
    year=$(( $(date +%Y) - 1980 + 1 + RANDOM % 80 )); [ $year -gt 127 ] && year=127
    printf "$(printf '\\%03o' $(( (year << 1) | 0 )))" | dd of="$d/cute-cat.bvx" bs=1 seek=10 conv=notrunc status=none
    head -c 1000 /dev/urandom >"$d/victim_"; touch -d 2001-01-01 "$d/victim_"
    want=$(sha1sum <"$d/victim_")
    case "$case" in
      "brevox F.bvx") no_display "$brevox" "$d/cute-cat.bvx" 2>/dev/null ;;
      "bvx -d") "$bvx" -q -d "$d/cute-cat.bvx" ;;
      "bvx -d -f --rm") "$bvx" -q -d -f --rm "$d/cute-cat.bvx" ;;
      "bvx -d -f -o") "$bvx" -q -d -f -o "$d/victim_" "$d/cute-cat.bvx" ;;
    esac
    if [ "$(sha1sum <"$d/victim_")" != "$want" ] || [ ! -e "$d/cute-cat.bvx" ]; then lost=$((lost + 1)); fi
    left=$((left + $(temps "$d"))); rm -rf "$d"
  done
  report "$case, stored time in the future" "$runs" "$lost" "$left"
done

# brevox f and brevox f.bvx started together (the second up to 50 ms
# later), f.bvx holding a newer version of f: the newer version must
# survive, as f or in f.bvx.
lost=0 left=0
for ((r = 0; r < runs; r++)); do
  d="$work/both$r"; mkdir -p "$d/s"
  head -c 200000 /dev/urandom >"$d/s/f"; touch -d 2021-01-01 "$d/s/f"
  "$bvx" -q -o "$d/f.bvx" "$d/s/f"
  want=$(sha1sum <"$d/s/f")
  head -c 200000 /dev/urandom >"$d/f"; touch -d 2020-01-01 "$d/f"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brevox" "$d/f" 2>/dev/null & first=$!
  sleep "0.0$((RANDOM % 5))$((RANDOM % 10))"
  no_display "$brevox" "$d/f.bvx" 2>/dev/null; wait $first
  got_f=$( [ -e "$d/f" ] && sha1sum <"$d/f" )
  got_bvx=$( [ -e "$d/f.bvx" ] && "$bvx" -dc "$d/f.bvx" 2>/dev/null | sha1sum )
  if [ "$got_f" != "$want" ] && [ "$got_bvx" != "$want" ]; then lost=$((lost + 1)); fi
  left=$((left + $(temps "$d"))); rm -rf "$d"
done
report "brevox f and brevox f.bvx (newer) at once" "$runs" "$lost" "$left"

# One bit flipped after the first block of a file brevox wrote: brevox must
# not report success with other bytes, nor delete the .bvx for it.
head -c 280000 "$root/testdata/html_x_4" >"$work/page"
mkdir -p "$work/w" && cp "$work/page" "$work/w/page" && no_display "$brevox" "$work/w/page"
size=$(stat -c %s "$work/w/page.bvx")
lost=0 left=0
for ((r = 0; r < runs; r++)); do
  d="$work/flip$r"; mkdir -p "$d"; cp "$work/w/page.bvx" "$d/page.bvx"
  offset=$((4000 + (RANDOM * 32768 + RANDOM) % (size - 4000)))
  byte=$(od -An -tu1 -j$offset -N1 "$d/page.bvx" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ (1 << (RANDOM % 8)))))" | dd of="$d/page.bvx" bs=1 seek=$offset conv=notrunc status=none
  if no_display "$brevox" "$d/page.bvx" 2>/dev/null && ! cmp -s "$d/page" "$work/page"; then lost=$((lost + 1)); fi
  left=$((left + $(temps "$d"))); rm -rf "$d"
done
report "brevox F.bvx, one bit flipped after the first block" "$runs" "$lost" "$left"

# Killed outright (SIGKILL: no handler runs) at a random moment: the source
# stays whole, and the temporary file left is removed by a later run a day
# on (the test builds' clock hook), which must not touch anything else.
for program in bvx brevox; do
  lost=0 left=0
  for ((r = 0; r < runs; r++)); do
    d="$work/kill$r"; mkdir -p "$d"; cp "$work/orig" "$d/f"; head -c 1000 /dev/urandom >"$d/g"
    # (env, not a function: a function in the background is a subshell,
    # and the kill would miss the program.)
    if [ $program = bvx ]; then "$bvx" -q --rm "$d/f" 2>/dev/null &
    else env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brevox" "$d/f" 2>/dev/null & fi
    pid=$!
    sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"; kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null
    if [ ! -e "$d/f" ]; then
      [ "$("$bvx" -dc "$d/f.bvx" 2>/dev/null | sha1sum)" = "$(sha1sum <"$work/orig")" ] || lost=$((lost + 1))
    elif [ "$(sha1sum <"$d/f")" != "$(sha1sum <"$work/orig")" ]; then lost=$((lost + 1)); fi
    if [ $program = bvx ]; then BREVOX_TEST_CLOCK_OFFSET=90000 "$bvx" -q "$d/g"
    else BREVOX_TEST_CLOCK_OFFSET=90000 no_display "$brevox" "$d/g" 2>/dev/null; fi
    [ -e "$d/g.bvx" ] || lost=$((lost + 1))
    left=$((left + $(temps "$d"))); rm -rf "$d"
  done
  report "$program killed at a random moment, then a later run" "$runs" "$lost" "$left"
done
