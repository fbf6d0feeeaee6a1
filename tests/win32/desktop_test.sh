#!/usr/bin/env bash
# brevox.exe as a Windows desktop user meets it, under Wine on Xvfb: the
# window found on the screen (xdotool) with its controls at the layout's
# places; "Compress" and "Decompress" pressed with the mouse and a file picked
# in the real file-open dialog by typing its name, the .bvx the same bytes
# as the Linux program's, the original back with its time; the log; the help
# window; "Exit Program". Then command-line mode as the desktop starts it (a
# file dropped onto the icon: no console, no standard streams), where a
# refusal or an error is shown in the message box, and as a terminal starts
# it, where it is printed. scripts/test-windows.sh runs it.
#
#   tests/win32/desktop_test.sh WINDOWS_BUILD LINUX_BUILD
#       (build/windows with brevox.exe and window_probe.exe, build/release
#        with the Linux brevox)
set -euo pipefail

if [ "${1:-}" != --inside-display ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-display "$@"
fi
windows=$(realpath "$2")
linux=$(realpath "$3")
brevox=$windows/ui/brevox.exe
probe_exe=$windows/tests/win32/window_probe.exe
export WINEPREFIX=$windows/wine-prefix WINEDEBUG=-all
# A Wine already running in the prefix has its desktop on another display,
# or on none: this test starts its own.
wineserver -k 2>/dev/null || true
# No window manager runs: Wine draws the frames itself, as Windows does, and
# a window's X window is then its whole outer size.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
work=$(mktemp -d)
# Wine takes the screen's dots per inch from LogPixels, and the prefix is
# the build's: a test that changes it puts it back.
set_dpi() {
  wineserver -k 2>/dev/null || true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
dpi_changed=
trap '[ -z "$dpi_changed" ] || set_dpi 96; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

test_name="desktop test"
# shellcheck source=tests/win32/checks.sh
. "$(dirname "$0")/checks.sh"
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
# The path as Wine's programs see it: the machine's files are on Z:.
windows_path() { echo "Z:${1//\//\\}"; }
# A left click at the middle of a control, where the window shows it.
click() {
  local point
  point=$(probe point "$1" "$2" "$3") || { fail "no control $3 in $2"; return; }
  # shellcheck disable=SC2086
  xdotool mousemove $point click 1
}
# Types a file's path into the file-open dialog titled $1 and confirms.
pick() {
  probe wait '#32770' "$1" || { fail "no file-open dialog \"$1\""; return; }
  sleep 0.5
  xdotool type --delay 15 "$(windows_path "$2")"
  xdotool key Return
}
# Waits until the log's last line is $1; prints the log.
log_after() {
  local log
  for _ in $(seq 60); do
    log=$(probe text TForm1 Brevox Memo1)
    [ "$(echo "$log" | tail -n 1)" = "$1" ] && break
    sleep 0.2
  done
  echo "$log"
}
# The layout's captions, places and sizes; a label is as large as its
# caption in the font Wine has, so its size is left out.
layout() { probe layout "$@" | sed -E 's/^(Label[0-9]+ Static [0-9]+,[0-9]+) [0-9]+ x [0-9]+/\1/'; }

sample=alice29.txt
mkdir "$work/window" "$work/linux"
cp "testdata/$sample" "$work/window/$sample"
touch -d '2021-03-04 05:06:07' "$work/window/$sample"
cp -p "$work/window/$sample" "$work/linux/$sample"

# --- The program -----------------------------------------------------------
# A window program (Windows opens no console for it), with visual styles,
# per-monitor DPI awareness and its icon.
same "brevox.exe is a window program" "(Windows GUI)" \
  "$(x86_64-w64-mingw32-objdump -p "$brevox" | sed -nE 's/^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+//p')"
manifest=$(probe manifest "$(windows_path "$brevox")")
for part in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>PerMonitorV2, PerMonitor<' '>true/pm<'; do
  case "$manifest" in
    *"$part"*) pass "its manifest holds $part" ;;
    *) fail "its manifest lacks $part" ;;
  esac
done
[ "$(probe icons "$(windows_path "$brevox")")" -ge 1 ] && pass "it carries its icon" || fail "it has no icon"

# --- The window ------------------------------------------------------------
(cd "$work/window" && wine "$brevox" 2>/dev/null) &
program=$!
if ! probe wait TForm1 Brevox; then
  fail "brevox.exe shows no window"
  exit 1
fi
id=$(xdotool search --sync --name '^Brevox$' | head -n 1)
same "xdotool finds the main window, 363 x 206 with its frame" "363x206" \
  "$(xdotool getwindowgeometry "$id" | sed -n 's/ *Geometry: //p')"
# Wine's frame: a 4-pixel border and a 19-pixel caption. Controls in the
# order they lie on each other: the group boxes above the rest.
same "the main window's controls at the layout's places" "$(
  cat <<'EOF'
outer 363 x 206 at 316,121
client 355 x 179
GBpw2 TGroupBox 1,3 349 x 166 "Password required" hidden
Label3 Static 72,40 "Please enter password"
Edpw2 Edit 72,64 161 x 24 "" password *
Bncancel2 Button 72,96 75 x 25 "Cancel"
BnOK2 Button 160,96 75 x 25 "OK"
GBpw TGroupBox 4,3 349 x 163 " Password " hidden
Label2 Static 72,32 "Please retype password"
Edit1 Edit 64,56 177 x 24 "" password *
BnPWOK Button 168,104 75 x 25 "OK"
BnPWcancel Button 64,104 75 x 25 "Cancel"
Memo1 Edit 8,16 336 x 57 "" hidden
BnOpen Button 16,88 81 x 25 "Compress"
BnDecode Button 120,88 73 x 25 "Decompress"
CBstandardpw Button 216,92 121 x 17 "Standard encryption" hidden
CBdeleteorg Button 16,120 97 x 17 "Delete original" checked
CBdeletebvx Button 120,120 97 x 17 "Delete bvx-file" checked
Cbpw Button 216,120 73 x 17 "Password"
Edpw Edit 288,116 57 x 24 "" password * hidden
BnHelp Button 16,144 55 x 21 "Help"
BnExit Button 192,144 153 x 21 "Exit Program"
EOF
)" "$(layout TForm1 Brevox)"

# The keyboard: the focus starts on the first shown control of the tab order,
# Tab and Shift+Tab follow the order over the shown controls.
tabs=$(probe focus TForm1 Brevox)
for _ in 1 2 3 4 5 6 7; do
  xdotool key Tab
  tabs+=" $(probe focus TForm1 Brevox)"
done
for _ in 1 2; do
  xdotool key shift+Tab
  tabs+=" $(probe focus TForm1 Brevox)"
done
same "Tab and Shift+Tab follow the tab order" \
  "BnOpen BnDecode CBdeleteorg CBdeletebvx BnExit BnHelp Cbpw BnOpen Cbpw BnHelp" "$tabs"
# Enter presses the focused button ("Help"), Enter on a check box nothing.
xdotool key Return
probe wait TForm2 "Brevox  HELP" && pass "Enter presses the focused button" || fail "Enter pressed nothing"
same "the help window opens with the focus on its button" BnClosehelp "$(probe focus TForm2 "Brevox  HELP")"
xdotool key Return
probe gone TForm2 "Brevox  HELP" || fail "Enter on \"Close help window\" did not close it"
same "the main window has its focus back" BnHelp "$(probe focus TForm1 Brevox)"
xdotool key Tab
xdotool key Return
same "Enter on a check box changes nothing" "$(layout TForm1 Brevox | grep '^Cbpw ')" \
  'Cbpw Button 216,120 73 x 17 "Password"'
same "... and the focus stays there" Cbpw "$(probe focus TForm1 Brevox)"

click TForm1 Brevox BnOpen
pick "Select file for compressing" "$work/window/$sample"
log=$(log_after "Original file deleted!")
same "the log of a compression" "Compressing... |$sample.bvx -> NN%|Original file deleted!" \
  "$(echo "$log" | sed -E 's/ -> [0-9]+%$/ -> NN%/' | paste -sd '|')"
(cd "$work/linux" && env -u DISPLAY "$linux/ui/brevox" "$sample")
if cmp -s "$work/window/$sample.bvx" "$work/linux/$sample.bvx"; then
  pass "the window's .bvx is byte for byte the Linux program's"
else
  fail "the window's .bvx differs from the Linux program's"
fi
[ ! -e "$work/window/$sample" ] && pass "the original is deleted" || fail "the original is still there"

click TForm1 Brevox BnDecode
pick "Decompress" "$work/window/$sample.bvx"
log=$(log_after "Compressed file(s) deleted!")
same "the log of a decompression" "$sample decompressed (149 kBytes).|Compressed file(s) deleted!" \
  "$(echo "$log" | paste -sd '|')"
(cd "$work/linux" && env -u DISPLAY "$linux/ui/brevox" "$sample.bvx")
if cmp -s "$work/window/$sample" "testdata/$sample" &&
  [ "$(stat -c %Y "$work/window/$sample")" = "$(stat -c %Y "$work/linux/$sample")" ]; then
  pass "the original is back, with the time the Linux program gives it"
else
  fail "the original did not come back whole, with its time"
fi

# A password: typed into "Password", typed again in the box " Password "
# comes up; the file is scrambled with it. Decompressing asks for it in
# "Password required", and "OK" there reads the file.
cp testdata/plrabn12.txt "$work/window/secret.txt"
click TForm1 Brevox Cbpw
xdotool type --delay 15 "sesame"
click TForm1 Brevox BnOpen
pick "Select file for compressing" "$work/window/secret.txt"
# shown: the box's line without "hidden".
box_shown() { layout TForm1 Brevox | grep "^$1 " | grep -qv ' hidden$'; }
for _ in $(seq 50); do box_shown GBpw && break; sleep 0.2; done
same "the password is asked again in \" Password \", the focus in its edit" "shown, Edit1" \
  "$(box_shown GBpw && echo shown), $(probe focus TForm1 Brevox)"
xdotool type --delay 15 "sesame"
click TForm1 Brevox BnPWOK
log_after "Original file deleted!" >/dev/null
if [ "$(od -An -tu1 -j2 -N1 "$work/window/secret.txt.bvx" | tr -d ' ')" = 1 ] &&
  BVX_PASSWORD=sesame "$linux/cli/bvx" -dc "$work/window/secret.txt.bvx" | cmp -s - testdata/plrabn12.txt; then
  pass "... and the file is scrambled with it: the Linux bvx reads it with the password"
else
  fail "... the file is not scrambled with the password"
fi
# "Password" unchecked and its text typed away: the password is empty again.
click TForm1 Brevox Cbpw
click TForm1 Brevox Cbpw
xdotool key ctrl+a BackSpace
click TForm1 Brevox Cbpw
click TForm1 Brevox BnDecode
pick "Decompress" "$work/window/secret.txt.bvx"
for _ in $(seq 50); do box_shown GBpw2 && break; sleep 0.2; done
same "decompressing asks for the password in \"Password required\"" "shown, Edpw2" \
  "$(box_shown GBpw2 && echo shown), $(probe focus TForm1 Brevox)"
xdotool type --delay 15 "sesame"
click TForm1 Brevox BnOK2
log_after "Compressed file(s) deleted!" >/dev/null
cmp -s "$work/window/secret.txt" testdata/plrabn12.txt && [ ! -e "$work/window/secret.txt.bvx" ] &&
  pass "... and \"OK\" there reads the file" || fail "... the file was not read with the password"

click TForm1 Brevox BnHelp
if probe wait TForm2 "Brevox  HELP"; then
  same "the help window's controls at the layout's places" "$(
    cat <<'EOF'
outer 542 x 522 at 192,104
client 534 x 495
BnClosehelp Button 120,456 281 x 25 "Close help window"
Memo1 Edit 8,9 513 x 441 ""
EOF
  )" "$(layout TForm2 "Brevox  HELP")"
  help_text=$(probe text TForm2 "Brevox  HELP" Memo1)
  same "the help text: 28 lines, from \"Explanations\" to \"Good luck!\"" \
    "28|Explanations|BREVOX uses the LZW algorithm combined with adaptive Huffman coding. |Good luck!" \
    "$(echo "$help_text" | wc -l)|$(echo "$help_text" | sed -n '1p;6p;28p' | paste -sd '|')"
  click TForm2 "Brevox  HELP" BnClosehelp
  probe gone TForm2 "Brevox  HELP" && pass "\"Close help window\" hides it" || fail "the help window stays"
else
  fail "\"Help\" shows no help window"
fi

# A batch takes no input: "Exit Program" clicked while a large file is
# compressed does nothing, and the window repaints meanwhile.
for _ in $(seq 50); do cat testdata/*; done >"$work/window/large.bin"
click TForm1 Brevox BnOpen
pick "Select file for compressing" "$work/window/large.bin"
click TForm1 Brevox BnExit
# The log is read while the file is compressed: the window answers.
for _ in $(seq 20); do
  during=$(probe text TForm1 Brevox Memo1 | tail -n 1)
  [ "$during" != "Compressing... " ] && break
done
log=$(log_after "Original file deleted!")
case "$during" in
  [0-9]*" = "[0-9]*"%"*) pass "the window shows the progress during the batch ($during)" ;;
  *) fail "no progress line during the batch (\"$during\")" ;;
esac
sleep 1
if kill -0 "$program" 2>/dev/null && probe wait TForm1 Brevox; then
  pass "a click on \"Exit Program\" during the batch did nothing"
else
  fail "a click on \"Exit Program\" during the batch ended the program"
fi

click TForm1 Brevox BnExit
status=0
wait "$program" || status=$?
same "\"Exit Program\" ends the program, with status 0" 0 "$status"

# Files dropped onto the window, as the shell drops them (WM_DROPFILES, sent
# by the program itself through its test hook: Xvfb has no drag and drop):
# two to compress and a .bvx between them, handled in the order dropped.
mkdir "$work/drop"
cp testdata/asyoulik.txt "$work/drop/a.txt"
cp testdata/html "$work/drop/b.txt"
(cd "$work/drop" && env -u DISPLAY "$linux/ui/brevox" b.txt)
cp testdata/alice29.txt "$work/drop/c.txt"
dropped=$(printf '%s\n' "$(windows_path "$work/drop/a.txt")" "$(windows_path "$work/drop/b.txt.bvx")" \
  "$(windows_path "$work/drop/c.txt")")
(cd "$work/drop" && BREVOX_SCREENSHOT_STATE=drop BREVOX_SCREENSHOT_FILES=$dropped wine "$brevox" 2>/dev/null) &
program=$!
for _ in $(seq 100); do
  [ -e "$work/drop/c.txt.bvx" ] && [ ! -e "$work/drop/c.txt" ] && break
  sleep 0.2
done
same "a drop of three files: the log" \
  "Compressing... |a.txt.bvx -> NN%|b.txt decompressed (101 kBytes).|Compressed file(s) deleted!|c.txt.bvx -> NN%|Original file deleted!" \
  "$(log_after "Original file deleted!" | sed -E 's/ -> [0-9]+%$/ -> NN%/' | paste -sd '|')"
same "... and the files" "a.txt.bvx b.txt c.txt.bvx" "$(ls "$work/drop" | paste -sd ' ')"
cmp -s "$work/drop/b.txt" testdata/html && pass "... the .bvx decompressed whole" || fail "... b.txt is not the original"
click TForm1 Brevox BnExit
wait "$program" || true

# At 144 dots per inch the window and its controls (and their fonts) are
# half as large again: the program is per-monitor DPI aware.
dpi_changed=yes
set_dpi 144
(cd "$work/window" && wine "$brevox" 2>/dev/null) &
program=$!
if probe wait TForm1 Brevox; then
  same "at 144 dots per inch the window and its controls grow by half" \
    "outer 545 x 309 at 316,121|GBpw2 TGroupBox 2,5 524 x 249 \"Password required\" hidden|Edpw2 Edit 108,96 242 x 36 \"\" password *|BnOpen Button 24,132 122 x 38 \"Compress\"|BnExit Button 288,216 230 x 32 \"Exit Program\"" \
    "$(layout TForm1 Brevox | grep -E '^(outer|GBpw2|Edpw2|BnOpen|BnExit) ' | paste -sd '|')"
  click TForm1 Brevox BnExit
else
  fail "no window at 144 dots per inch"
fi
wait "$program" || true
set_dpi 96
dpi_changed=

# --- Command-line mode -----------------------------------------------------
# The standard key: readme.txt beside brevox.exe. "Standard encryption"
# shows checked, and a file dropped onto the icon is scrambled with the key.
mkdir "$work/keyed"
cp "$brevox" "$work/keyed/brevox.exe"
printf 'the standard key\r\nsecond line\r\n' >"$work/keyed/readme.txt"
cp testdata/asyoulik.txt "$work/keyed/play.txt"
(cd "$work/keyed" && wine brevox.exe 2>/dev/null) &
program=$!
if probe wait TForm1 Brevox; then
  same "with a standard key \"Standard encryption\" shows checked" \
    'CBstandardpw Button 216,92 121 x 17 "Standard encryption" checked' \
    "$(layout TForm1 Brevox | grep '^CBstandardpw ')"
  click TForm1 Brevox BnExit
fi
wait "$program" || true
same "a file dropped onto the icon is compressed with the standard key" "exit status 0" \
  "$(probe open "$(windows_path "$work/keyed/brevox.exe")" "$(windows_path "$work/keyed/play.txt")")"
if [ "$(od -An -tu1 -j2 -N1 "$work/keyed/play.txt.bvx" | tr -d ' ')" = 1 ] &&
  BVX_PASSWORD='the standard key' "$linux/cli/bvx" -dc "$work/keyed/play.txt.bvx" | cmp -s - testdata/asyoulik.txt; then
  pass "... scrambled (flags byte 1), and the Linux bvx reads it with the key"
else
  fail "... not scrambled with the key"
fi

# open FILE: FILE dropped onto the program's icon; what window_probe saw.
open() { probe open "$(windows_path "$brevox")" "$(windows_path "$1")"; }

cp "testdata/$sample" "$work/window/dropped.txt"
touch -d '2023-01-02 03:04:05' "$work/window/dropped.txt"
cp -p "$work/window/dropped.txt" "$work/linux/dropped.txt"
(cd "$work/linux" && env -u DISPLAY "$linux/ui/brevox" dropped.txt)
same "a file dropped onto the icon is compressed, without a window" "exit status 0" "$(open "$work/window/dropped.txt")"
[ -e "$work/window/dropped.txt.bvx" ] && [ ! -e "$work/window/dropped.txt" ] &&
  pass "... into its .bvx, the original deleted" || fail "... no .bvx, or the original kept"
cmp -s "$work/window/dropped.txt.bvx" "$work/linux/dropped.txt.bvx" &&
  pass "... byte for byte the Linux program's" || fail "... other bytes than the Linux program's"
same "a .bvx dropped onto the icon is decompressed, without a window" "exit status 0" \
  "$(open "$work/window/dropped.txt.bvx")"
(cd "$work/linux" && env -u DISPLAY "$linux/ui/brevox" dropped.txt.bvx)
if cmp -s "$work/window/dropped.txt" "testdata/$sample" && [ ! -e "$work/window/dropped.txt.bvx" ] &&
  [ "$(stat -c %Y "$work/window/dropped.txt")" = "$(stat -c %Y "$work/linux/dropped.txt")" ]; then
  pass "... the original back with the Linux program's time, the .bvx deleted"
else
  fail "... the original is not back as the Linux program makes it"
fi

echo "not compressed" >"$work/window/junk.bvx"
same "a refusal is shown in the message box when no terminal reads it" \
  "$(printf 'message box "Brevox": [error icon] "This is not a Brevox File."\nexit status 2')" \
  "$(open "$work/window/junk.bvx")"
# (the system's own words for a missing file left out)
same "an error is shown in the message box, and the window comes up" \
  "$(printf 'message box "Brevox": [error icon] "Cannot open %s: ..."\nmain window shown\nexit status 0' \
    "$(windows_path "$work/window/missing.txt")")" \
  "$(open "$work/window/missing.txt" | sed -E 's/(missing\.txt): [^"]+\."$/\1: ..."/')"

# From a terminal: the refusal on standard error, as on Linux, no message box.
status=0
err=$(cd "$work/window" && timeout 60 wine "$brevox" junk.bvx 2>&1 >/dev/null | tr -d '\r' |
  grep -v '^wine: Read access denied') || status=$?
same "from a terminal a refusal is printed, status 2" "brevox: This is not a Brevox File|2" "$err|$status"

finish
