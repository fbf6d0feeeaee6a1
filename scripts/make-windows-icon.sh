#!/usr/bin/env bash
# Makes ui/win32/brevox.ico, the Windows programs' icon, from ui/brevox.svg
# (the windows' icon on Linux): the sizes Explorer and the title bars use,
# 16 to 256 pixels, each a PNG picture (as icons hold them from Windows
# Vista on), in one file. The .ico is kept in the repository, since cross
# builds cannot draw SVG; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=()
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert -w "$size" -h "$size" ui/brevox.svg -o "$work/$size.png"
  pictures+=("$work/$size.png")
done
# The icon file: a directory of its pictures (size, colour depth, length,
# offset), then the pictures.
python3 - ui/win32/brevox.ico "${pictures[@]}" <<'PYTHON'
import struct, sys
out, pictures = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
sizes = [struct.unpack(">II", p[16:24]) for p in pictures]
offset = 6 + 16 * len(pictures)
directory = struct.pack("<HHH", 0, 1, len(pictures))
for (width, height), picture in zip(sizes, pictures):
    directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(picture), offset)
    offset += len(picture)
open(out, "wb").write(directory + b"".join(pictures))
PYTHON
identify ui/win32/brevox.ico
