#!/usr/bin/env bash
# Runs bvx and brevox many times against the ways files get lost: two inputs
# or two processes on one output, signals at random moments, a .bvx from
# elsewhere that claims a time in the future, compressing and decompressing
# one file at the same time, damaged files, runs killed outright, outputs
# that are devices or links to them, two spellings of one folder, hard
# links, and stored names and streams with a meaning of their own. Prints,
# per case, how many runs, how many files were lost (or wrong bytes
# reported as success), how many temporary files were left behind and,
# where a run can claim success wrongly in other ways, how many did (all
# should be 0). Builds the release programs first. Run as root for the
# device and bind-mount cases (they are left out otherwise, and say so).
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

report() {
  printf '%-58s runs %4d  lost %d  temporary files left %d' "$1" "$2" "$3" "$4"
  if [ $# -ge 5 ]; then printf '  wrong results reported as success %d' "$5"; fi
  printf '\n'
}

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

# Two spellings of one folder (a link to it; a bind mount where permitted):
# two .bvx files restoring "a" there, one under each spelling, in one run
# with -f. One original comes back and only its .bvx goes.
spellings=(link)
mkdir -p "$work/probe-a" "$work/probe-b"
if mount --bind "$work/probe-a" "$work/probe-b" 2>/dev/null; then umount "$work/probe-b"; spellings+=(bound)
else echo "(bind mounts are not permitted here: the bind-mount case is left out)"; fi
for spelling in "${spellings[@]}"; do
  for threads in 1 2; do
    lost=0 left=0
    for ((r = 0; r < runs; r++)); do
      d="$work/spell$r"; make_pair "$d"; mkdir "$d/real"; mv "$d/x1.bvx" "$d/x2.bvx" "$d/real/"
      if [ "$spelling" = link ]; then ln -s real "$d/other"; else mkdir "$d/other"; mount --bind "$d/real" "$d/other"; fi
      "$bvx" -q -d -f --rm -T $threads "$d/real/x1.bvx" "$d/other/x2.bvx"
      [ "$spelling" = bound ] && umount "$d/other"
      for i in 1 2; do
        if [ ! -e "$d/real/x$i.bvx" ] && ! cmp -s "$d/real/a" "$d/s$i/a"; then lost=$((lost + 1)); fi
      done
      left=$((left + $(temps "$d"))); rm -rf "$d"
    done
    report "bvx -d -f --rm, one folder as real/ and $spelling/, -T $threads" "$runs" "$lost" "$left"
  done
done

# Outputs that lead to a device: F.bvx a link to /dev/null (bvx, brevox), a
# stored name that is a device node, and (as root, where loop devices can
# be had) a disk that -f -o names. Lost: a source gone without its data in
# a file; wrong: a device node turned into a file, or success while the data
# went into nothing.
for case in "bvx --rm, F.bvx -> /dev/null" "bvx -f --rm, F.bvx -> /dev/null" "brevox, F.bvx -> /dev/null" \
  "bvx -d -f --rm, stored name a device node" "bvx -f --rm -o a disk (a loop device)"; do
  lost=0 left=0 wrong=0
  for ((r = 0; r < runs; r++)); do
    d="$work/dev$r"; mkdir -p "$d"; head -c 100000 /dev/urandom >"$d/f"; sum=$(sha1sum <"$d/f")
    case "$case" in
      "bvx --rm, F.bvx -> /dev/null") ln -s /dev/null "$d/f.bvx"; "$bvx" -q --rm "$d/f" && wrong=$((wrong + 1)) ;;
      "bvx -f --rm, F.bvx -> /dev/null") ln -s /dev/null "$d/f.bvx"; "$bvx" -q -f --rm "$d/f" ;;
      "brevox, F.bvx -> /dev/null") ln -s /dev/null "$d/f.bvx"
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brevox" "$d/f" 2>/dev/null ;;
      "bvx -d -f --rm, stored name a device node")
        mkdir "$d/stage"; mv "$d/f" "$d/stage/node"; (cd "$d/stage" && "$bvx" -q -o "$d/f.bvx" node); rm -r "$d/stage"
        if ! mknod "$d/node" c 1 3 2>/dev/null; then wrong=-1; break; fi
        "$bvx" -q -d -f --rm "$d/f.bvx" && wrong=$((wrong + 1))
        [ -c "$d/node" ] || wrong=$((wrong + 1)) ;;
      "bvx -f --rm -o a disk (a loop device)")
        truncate -s 1M "$d/img"
        if ! loop=$(losetup -f --show "$d/img" 2>/dev/null); then wrong=-1; break; fi
        # A node of its own here: should bvx replace a node by a file, it is
        # not one in /dev.
        mknod "$d/disk" b "0x$(stat -c %t "$loop")" "0x$(stat -c %T "$loop")"
        "$bvx" -q -f --rm -o "$d/disk" "$d/f" 2>/dev/null || wrong=$((wrong + 1))
        [ -b "$d/disk" ] || wrong=$((wrong + 1))
        size=$("$bvx" -c "$d/f" | wc -c)
        cmp -s -n "$size" <("$bvx" -c "$d/f") "$loop" || wrong=$((wrong + 1))
        losetup -d "$loop" ;;
    esac
    # The data must be somewhere: the source, or a .bvx file that holds it.
    if [ -f "$d/f" ] && [ "$(sha1sum <"$d/f")" = "$sum" ]; then :
    elif [ -f "$d/f.bvx" ] && [ ! -L "$d/f.bvx" ] && [ "$("$bvx" -dc "$d/f.bvx" 2>/dev/null | sha1sum)" = "$sum" ]; then :
    else lost=$((lost + 1)); fi
    left=$((left + $(temps "$d"))); rm -rf "$d"
  done
  if [ $wrong -lt 0 ]; then echo "(no device nodes can be made here: '$case' is left out)"; continue; fi
  report "$case" "$runs" "$lost" "$left" "$wrong"
done

# Streams and names with a meaning of their own. Wrong: a run that says
# success but did not do it (data gone nowhere, a wrong output, a source
# deleted that should stay); lost: an original neither restored nor kept.
head -c 200000 /dev/urandom >"$work/a"; head -c 30000 /dev/urandom >"$work/b"
"$bvx" -q -k "$work/a" "$work/b"
for case in "bvx -c, standard output closed" "bvx -dc, standard output closed" "bvx -t/-d/-dc reading a FIFO" \
  "cat a.bvx b.bvx | bvx -d" "bvx -d --rm, stored name '-'" "bvx --rm, a file with another hard link" \
  "brevox, a file with another hard link"; do
  lost=0 left=0 wrong=0
  for ((r = 0; r < runs; r++)); do
    d="$work/stream$r"; mkdir -p "$d"
    case "$case" in
      "bvx -c, standard output closed") "$bvx" -q -c "$work/a" >&- 2>/dev/null && wrong=$((wrong + 1)) ;;
      "bvx -dc, standard output closed") "$bvx" -q -dc "$work/a.bvx" >&- 2>/dev/null && wrong=$((wrong + 1)) ;;
      "bvx -t/-d/-dc reading a FIFO")
        mkfifo "$d/p"
        cat "$work/a.bvx" >"$d/p" & "$bvx" -q -t "$d/p" 2>/dev/null || wrong=$((wrong + 1)); wait
        cat "$work/a.bvx" >"$d/p" & "$bvx" -q -dc "$d/p" >"$d/stdout" 2>/dev/null || wrong=$((wrong + 1)); wait
        cat "$work/a.bvx" >"$d/p" & "$bvx" -q -d -o "$d/out" "$d/p" 2>/dev/null || wrong=$((wrong + 1)); wait
        cmp -s "$d/stdout" "$work/a" || wrong=$((wrong + 1))
        cmp -s "$d/out" "$work/a" || wrong=$((wrong + 1)) ;;
      "cat a.bvx b.bvx | bvx -d")
        cat "$work/a.bvx" "$work/b.bvx" | "$bvx" -q -d >"$d/out" 2>/dev/null || wrong=$((wrong + 1))
        cmp -s "$d/out" <(cat "$work/a" "$work/b") || wrong=$((wrong + 1)) ;;
      "bvx -d --rm, stored name '-'")
        cp "$work/a" "$d/-"; (cd "$d" && "$bvx" -q --rm -o dash.bvx ./-)
        (cd "$d" && "$bvx" -q -d --rm dash.bvx >"$d/stdout")
        [ -s "$d/stdout" ] && wrong=$((wrong + 1))
        if [ ! -e "$d/dash.bvx" ] && ! cmp -s "$d/-" "$work/a"; then lost=$((lost + 1)); fi ;;
      "bvx --rm, a file with another hard link")
        cp "$work/a" "$d/f"; ln "$d/f" "$d/g"
        "$bvx" -q --rm "$d/f" && wrong=$((wrong + 1))
        [ -e "$d/f" ] || wrong=$((wrong + 1))
        cmp -s "$d/g" "$work/a" || lost=$((lost + 1)) ;;
      "brevox, a file with another hard link")
        cp "$work/a" "$d/f"; ln "$d/f" "$d/g"
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$brevox" "$d/f" 2>/dev/null
        cmp -s "$d/g" "$work/a" || lost=$((lost + 1))
        [ "$("$bvx" -dc "$d/f.bvx" 2>/dev/null | sha1sum)" = "$(sha1sum <"$work/a")" ] || lost=$((lost + 1)) ;;
    esac
    left=$((left + $(temps "$d"))); rm -rf "$d"
  done
  report "$case" "$runs" "$lost" "$left" "$wrong"
done

