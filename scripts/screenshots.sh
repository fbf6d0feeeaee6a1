#!/usr/bin/env bash
# Starts the real program under Xvfb, with twm drawing the window frames,
# and saves PNG pictures of its windows:
#   main.png              the main window as it opens
#   log.png               the main window with the log of a batch
#   retype-password.png   the " Password " box that asks for the password again
#   password-required.png the "Password required" box
#   help.png              the help window
#   batch.png             the main window in the middle of compressing a large
#                         file picked in the real file-open dialog (typed in with
#                         xdotool): drawn whole, progress in the log
#   drop.png              after three files were dropped onto the window: two
#                         compressed, a .bvx file between them decompressed
#   main-2x.png, log-2x.png, help-2x.png
#                         the same windows at a device pixel ratio of 2
#                         (QT_SCALE_FACTOR=2)
#
#   scripts/screenshots.sh [FOLDER]     (default: docs/screenshots)
#
# During the batch the script also clicks "Exit Program" and checks that the
# click did nothing: the program must still be running, with its window, once
# the file is compressed; the same click afterwards ends it.
#
# The states are opened through BREVOX_SCREENSHOT_STATE (log, retype,
# password, help, drop with BREVOX_SCREENSHOT_FILES), which the program reads
# for this script only.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside-display ]; then
  out=$(realpath -m "${1:-docs/screenshots}")
  mkdir -p "$out"
  scripts/install-deps.sh screenshots
  cmake --preset release >/dev/null
  cmake --build --preset release --target brevox >/dev/null
  # Large enough for the help window at twice the size.
  exec xvfb-run -a -s "-screen 0 1600x1400x24" "$0" --inside-display "$out"
fi

out=$2
program=$PWD/build/release/ui/brevox
work=$(mktemp -d)
twm >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT

# Id of the top-level window with exactly this title, once it is mapped.
window_id() {
  for _ in $(seq 50); do
    id=$(xwininfo -root -tree | grep -F "\"$1\": (" | awk '{ print $1; exit }')
    if [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
    sleep 0.2
  done
  echo "no window \"$1\"" >&2
  return 1
}

save() {  # window id, file
  import -frame -window "$1" "$out/$2"
  echo "saved $out/$2"
}

shoot() {  # state, window title, file
  BREVOX_SCREENSHOT_STATE=$1 "$program" &
  local pid=$!
  local id
  id=$(window_id "$2")
  sleep 0.5  # let it paint
  save "$id" "$3"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# Clicks at a point of a window's client area (the layout's coordinates).
click_at() {  # window id, x, y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

shoot main Brevox main.png
shoot log Brevox log.png
shoot retype Brevox retype-password.png
shoot password Brevox password-required.png
shoot help "Brevox  HELP" help.png

# A batch: "Compress", the file typed into the file-open dialog, a picture
# while it compresses, and a click on "Exit Program" that must do nothing.
for _ in $(seq 50); do cat testdata/*; done >"$work/large.bin"
(cd "$work" && "$program") &
pid=$!
id=$(window_id Brevox)
sleep 0.5
click_at "$id" 56 100                       # "Compress"
dialog=$(window_id "Select file for compressing")
xdotool mousemove --window "$dialog" 40 40  # twm: the keyboard follows the pointer
sleep 0.5
xdotool type --delay 20 "$work/large.bin"
xdotool key Return
sleep 1.5
save "$id" batch.png
click_at "$id" 268 154                      # "Exit Program"
for _ in $(seq 300); do
  [ -e "$work/large.bin" ] || break
  sleep 0.1
done
sleep 0.5
if [ -e "$work/large.bin" ] || [ ! -e "$work/large.bin.bvx" ]; then
  echo "the batch did not finish" >&2
  exit 1
fi
if ! kill -0 "$pid" 2>/dev/null || ! xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
  echo "a click on \"Exit Program\" during the batch ended the program" >&2
  exit 1
fi
# The same click after the batch ends the program.
click_at "$id" 268 154
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "a click on \"Exit Program\" after the batch did not end the program" >&2
  exit 1
fi
wait "$pid" || true
echo "checked: a click on \"Exit Program\" did nothing during the batch and ended the program after it"

# A drop: two files to compress and a compressed one between them.
mkdir "$work/drop"
cp testdata/alice29.txt "$work/drop/alice29.txt"
cp testdata/html "$work/drop/html"
cp testdata/asyoulik.txt "$work/drop/asyoulik.txt"
"$program" "$work/drop/asyoulik.txt"
BREVOX_SCREENSHOT_FILES=$(printf '%s\n' "$work/drop/alice29.txt" "$work/drop/asyoulik.txt.bvx" "$work/drop/html") \
  shoot drop Brevox drop.png

export QT_SCALE_FACTOR=2
shoot main Brevox main-2x.png
shoot log Brevox log-2x.png
shoot help "Brevox  HELP" help-2x.png
