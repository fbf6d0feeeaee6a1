#!/usr/bin/env bash
# The real brevox started as the desktop starts it (a file dropped onto its
# icon, "Open with", a double click: no terminal), on Xvfb: a refusal of
# command-line mode comes up in the message box, which Enter closes, and the
# program then ends with status 2, the refusal also on standard error; a
# success shows nothing. Started from a terminal (a pseudo-terminal of
# script(1)), the refusal is only printed, as before.
#
#   tests/window/desktop_start_test.sh PROGRAM
set -euo pipefail

if [ "${1:-}" != --inside-display ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside-display "$@"
fi
program=$(realpath "$2")
# In a sanitizer build, leaks of the desktop's libraries are not the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/system_leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {
  if [ "$2" = "$3" ]; then
    echo "desktop start test: ok: $1"
  else
    echo "desktop start test: FAILED: $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  fi
}

# No terminal: setsid leaves the program without one, whatever runs the test.
echo "not compressed" >junk.bvx
setsid "$program" junk.bvx 2>err.txt &
pid=$!
if box=$(timeout 20 xdotool search --sync --name '^Brevox$' | head -n 1) && [ -n "$box" ]; then
  # A message box, not the main window (355x179).
  size=$(xdotool getwindowgeometry "$box" | sed -n 's/ *Geometry: //p')
  check "the refusal comes up in a message box, not the main window" yes "$([ "$size" != 355x179 ] && echo yes)"
  sleep 0.5
  xdotool key Return
else
  check "the refusal comes up in a message box" "a window titled Brevox" "none"
fi
status=0
timeout 20 tail --pid="$pid" -f /dev/null || { kill "$pid"; check "Enter closes the box" ended running; }
wait "$pid" || status=$?
check "the program then ends with status 2" 2 "$status"
check "the refusal is on standard error too" "brevox: This is not a Brevox File" "$(grep '^brevox:' err.txt)"

cp junk.bvx junk2.bvx
echo "some text to compress, some text to compress" >fine.txt
status=0
timeout 20 setsid "$program" fine.txt 2>err.txt || status=$?
check "a success shows nothing and ends with status 0" "0|" "$status|$(grep '^brevox:' err.txt || true)"

# A terminal: only the printed refusal, no box to wait for.
status=0
out=$(timeout 20 script -qec "'$program' junk2.bvx" /dev/null | tr -d '\r') || status=$?
check "from a terminal the refusal is printed and nothing waits, status 2" "brevox: This is not a Brevox File|2" \
  "$(echo "$out" | grep '^brevox:')|$status"

[ $failures -eq 0 ] || exit 1
echo "desktop start test: all checks passed"
