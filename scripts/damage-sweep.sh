#!/usr/bin/env bash
# Flips one random bit at a time after the first block record of a
# compressed file and decodes each damaged copy: how many the decoder
# detects (non-zero status), how many decode with status 0 to other bytes
# (undetected), and how many flips changed nothing decoded.
#   scripts/damage-sweep.sh [--no-check] [FLIPS] [BVX_TO_READ_WITH]
#   scripts/damage-sweep.sh --brevox [FLIPS]
# The file is 280 KB of testdata/html_x_4, written by this tree's bvx (with
# the content check unless --no-check) and read with BVX_TO_READ_WITH
# (default: this tree's bvx), so an older bvx can be measured on the same
# damaged files. With --brevox it is written by `brevox FILE` and each
# damaged copy is read by `brevox FILE.bvx`, which deletes the .bvx when it
# succeeds: the sweep also counts the .bvx files deleted for damaged ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
window=0 check=()
case "${1:-}" in
  --no-check) check=(--no-check); shift ;;
  --brevox) window=1; shift ;;
esac
targets=(bvx)
[ $window = 1 ] && targets+=(brevox)
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target "${targets[@]}" >/dev/null)
writer="$root/build/release/cli/bvx"
brevox="$root/build/release/ui/brevox"
flips=${1:-600}
reader=${2:-$writer}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

head -c 280000 "$root/testdata/html_x_4" >"$work/orig"
if [ $window = 1 ]; then
  mkdir "$work/w" && cp -p "$work/orig" "$work/w/orig"
  no_display "$brevox" "$work/w/orig"
  mv "$work/w/orig.bvx" "$work/orig.bvx"
else
  "$writer" -q "${check[@]}" -k -o "$work/orig.bvx" "$work/orig"
fi
size=$(stat -c %s "$work/orig.bvx")
name_length=$(od -An -tu1 -j11 -N1 "$work/orig.bvx" | tr -d ' ')
first_packed=$(od -An -tu2 -j$((12 + name_length + 4 + 2)) -N2 "$work/orig.bvx" | tr -d ' ')
after_first=$((12 + name_length + 4 + 4 + first_packed))

detected=0 wrong=0 same=0 deleted=0
RANDOM=1234
for ((i = 0; i < flips; i++)); do
  offset=$((after_first + (RANDOM * 32768 + RANDOM) % (size - after_first)))
  bit=$((RANDOM % 8))
  cp "$work/orig.bvx" "$work/d.bvx"
  byte=$(od -An -tu1 -j$offset -N1 "$work/d.bvx" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ (1 << bit))))" | dd of="$work/d.bvx" bs=1 seek=$offset conv=notrunc status=none
  if [ $window = 1 ]; then
    # The original comes back beside the .bvx, under its stored name.
    rm -rf "$work/r" && mkdir "$work/r" && cp "$work/d.bvx" "$work/r/orig.bvx"
    if no_display "$brevox" "$work/r/orig.bvx" >/dev/null 2>&1; then
      if cmp -s "$work/r/orig" "$work/orig"; then
        same=$((same + 1))
      else
        wrong=$((wrong + 1))
        [ -e "$work/r/orig.bvx" ] || deleted=$((deleted + 1))
      fi
    else
      detected=$((detected + 1))
    fi
  elif "$reader" -dc "$work/d.bvx" >"$work/out" 2>/dev/null; then
    if cmp -s "$work/out" "$work/orig"; then same=$((same + 1)); else wrong=$((wrong + 1)); fi
  else
    detected=$((detected + 1))
  fi
done
if [ $window = 1 ]; then
  echo "$flips single-bit flips after the first record (files written by brevox FILE, read by brevox FILE.bvx):"
  echo "  detected $detected, decoded with status 0 to other bytes $wrong (their .bvx deleted: $deleted), no change $same"
else
  echo "$flips single-bit flips after the first record ($(basename "$reader") $( [ ${#check[@]} -gt 0 ] && echo 'on files without the content check' || echo 'on files with the content check')):"
  echo "  detected $detected, decoded with status 0 to other bytes $wrong, no change $same"
fi
