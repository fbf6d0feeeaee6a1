#!/usr/bin/env bash
# Starts the real program under Xvfb, with twm drawing the window frames,
# and saves PNG pictures of its windows:
#   main.png              the main window as it opens
#   log.png               the main window with the log of a batch
#   retype-password.png   the " Password " box that asks for the password again
#   password-required.png the "Password required" box
#   help.png              the help window
#
#   scripts/screenshots.sh [FOLDER]     (default: docs/screenshots)
#
# These states are opened through BREVOX_SCREENSHOT_STATE (log, retype,
# password, help), which the program reads for this script only.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside-display ]; then
  out=$(realpath -m "${1:-docs/screenshots}")
  mkdir -p "$out"
  scripts/install-deps.sh screenshots
  cmake --preset release >/dev/null
  cmake --build --preset release --target brevox >/dev/null
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$out"
fi

out=$2
program=build/release/ui/brevox
twm >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT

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

shoot() {  # state, window title, file
  BREVOX_SCREENSHOT_STATE=$1 "$program" &
  local pid=$!
  local id
  id=$(window_id "$2")
  sleep 0.5  # let it paint
  import -frame -window "$id" "$out/$3"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "saved $out/$3"
}

shoot main Brevox main.png
shoot log Brevox log.png
shoot retype Brevox retype-password.png
shoot password Brevox password-required.png
shoot help "Brevox  HELP" help.png
