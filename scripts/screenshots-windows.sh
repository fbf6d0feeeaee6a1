#!/usr/bin/env bash
# Starts brevox.exe (the windows preset) under Wine on Xvfb, in a Wine
# prefix of its own, and saves PNG pictures of its windows as Wine draws
# them, frames included (no window manager runs: Wine draws the frames
# itself, as Windows does):
#   windows-main.png   the main window as it opens
#   windows-log.png    the main window with the log of a batch
#   windows-help.png   the help window
#
#   scripts/screenshots-windows.sh [FOLDER]     (default: docs/screenshots)
#
# The states are opened through BREVOX_SCREENSHOT_STATE (log, help), as in
# scripts/screenshots.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --inside-display ]; then
  out=$(realpath -m "${1:-docs/screenshots}")
  mkdir -p "$out"
  scripts/install-deps.sh windows
  scripts/install-deps.sh screenshots
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target brevox window_probe >/dev/null
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$out"
fi

out=$2
program=$PWD/build/windows/ui/brevox.exe
probe_exe=$PWD/build/windows/tests/win32/window_probe.exe
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineboot --init >/dev/null 2>&1
# Debian's Wine does not find the fonts of fonts-wine by itself; without
# Marlett the frames' buttons show letters. In the Windows font folder it
# takes them.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

shoot() {  # state, window class, window title, file
  (cd "$work" && BREVOX_SCREENSHOT_STATE=$1 wine "$program" >/dev/null 2>&1) &
  local pid=$! id
  wine "$probe_exe" wait "$2" "$3" >/dev/null 2>&1 || { echo "no window \"$3\"" >&2; exit 1; }
  id=$(xdotool search --name "^$3\$" | tail -n 1)
  sleep 1  # let it paint
  import -window "$id" "$out/$4"
  echo "saved $out/$4"
  wineserver -k
  wait "$pid" 2>/dev/null || true
}

shoot main TForm1 Brevox windows-main.png
shoot log TForm1 Brevox windows-log.png
shoot help TForm2 "Brevox  HELP" windows-help.png
