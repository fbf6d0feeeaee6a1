#!/usr/bin/env bash
# Flips one random bit at a time after the first block record of a
# compressed file and decodes each damaged copy with a bvx: how many the
# decoder detects (non-zero status), how many decode with status 0 to other
# bytes (undetected), and how many flips changed nothing decoded.
#   scripts/damage-sweep.sh [--no-check] [FLIPS] [BVX_TO_READ_WITH]
# The file is written by this tree's bvx (with the content check unless
# --no-check) from 280 KB of testdata/html_x_4; it is read with
# BVX_TO_READ_WITH (default: this tree's bvx), so an older bvx can be
# measured on the same damaged files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target bvx >/dev/null)
writer="$root/build/release/cli/bvx"
check=()
if [ "${1:-}" = --no-check ]; then check=(--no-check); shift; fi
flips=${1:-600}
reader=${2:-$writer}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 280000 "$root/testdata/html_x_4" >"$work/orig"
"$writer" -q "${check[@]}" -k -o "$work/orig.bvx" "$work/orig"
size=$(stat -c %s "$work/orig.bvx")
name_length=$(od -An -tu1 -j11 -N1 "$work/orig.bvx" | tr -d ' ')
first_packed=$(od -An -tu2 -j$((12 + name_length + 4 + 2)) -N2 "$work/orig.bvx" | tr -d ' ')
after_first=$((12 + name_length + 4 + 4 + first_packed))

detected=0 wrong=0 same=0
RANDOM=1234
for ((i = 0; i < flips; i++)); do
  offset=$((after_first + (RANDOM * 32768 + RANDOM) % (size - after_first)))
  bit=$((RANDOM % 8))
  cp "$work/orig.bvx" "$work/d.bvx"
  byte=$(od -An -tu1 -j$offset -N1 "$work/d.bvx" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ (1 << bit))))" | dd of="$work/d.bvx" bs=1 seek=$offset conv=notrunc status=none
  if "$reader" -dc "$work/d.bvx" >"$work/out" 2>/dev/null; then
    if cmp -s "$work/out" "$work/orig"; then same=$((same + 1)); else wrong=$((wrong + 1)); fi
  else
    detected=$((detected + 1))
  fi
done
echo "$flips single-bit flips after the first record ($(basename "$reader") $( [ ${#check[@]} -gt 0 ] && echo 'on files without the content check' || echo 'on files with the content check')):"
echo "  detected $detected, decoded with status 0 to other bytes $wrong, no change $same"
