#!/usr/bin/env bash
# The Windows installer and the portable .zip of a Windows build, under Wine
# in a Wine prefix of their own (made afresh: nothing of an earlier run
# stays): the installer runs silently (/S) and installs the two programs and
# the licence, no readme.txt (beside brevox.exe that name is the standard
# key), a Start-menu entry and the .bvx file type (wine reg query); `wine
# start` of a .bvx decompresses it with the installed brevox.exe; the
# silent uninstaller removes everything it added and nothing else: a
# standard key the user put beside the programs stays. scripts/test-windows.sh
# runs it after cpack.
#
#   tests/win32/installer_test.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail

if [ "${1:-}" != --inside-display ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside-display "$@"
fi
windows=$(realpath "$2")
linux=$(realpath "$3")
installer=$(ls "$windows"/packages/Brevox-*-win64.exe)
portable=$(ls "$windows"/packages/Brevox-*-win64.zip)
probe_exe=$windows/tests/win32/window_probe.exe
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

test_name="installer test"
# shellcheck source=tests/win32/checks.sh
. "$(dirname "$0")/checks.sh"
query() { wine reg query "$@" 2>/dev/null | tr -d '\r' | sed '/^$/d'; }
# reg tells a missing key by its status (its message goes to standard output).
has_key() { wine reg query "$1" >/dev/null 2>&1; }
# The prefix's files and folders, but for the ones Wine itself changes as it
# runs (temporary files, its font cache).
tree() {
  (cd "$WINEPREFIX/drive_c" && find . | grep -v -e '/Temp\b' -e '^./windows/temp' -e '\.dat$' | sort)
}

program_files="$WINEPREFIX/drive_c/Program Files/Brevox"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
keys=('HKCR\.bvx' 'HKCR\Brevox.File' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevox'
  'HKLM\Software\Brevox developers')

same "the portable .zip holds the two programs and the licence" "LICENSE.txt brevox.exe bvx.exe" \
  "$(unzip -Z1 "$portable" | sort | paste -sd ' ')"

wineboot --init >/dev/null 2>&1
before=$(tree)

install() { wine "$installer" /S >/dev/null 2>&1; }
# The uninstaller copies itself away and runs from there: it is done when
# the folder is gone or holds only what the user put there.
uninstall() {
  wine "$program_files/Uninstall.exe" /S >/dev/null 2>&1
  for _ in $(seq 100); do
    [ ! -e "$program_files/Uninstall.exe" ] && [ ! -e "$program_files/brevox.exe" ] && break
    sleep 0.2
  done
  sleep 1
}

install
same "the installer puts the programs, the licence and its uninstaller into Program Files\\Brevox" \
  "LICENSE.txt Uninstall.exe brevox.exe bvx.exe" "$(ls "$program_files" | sort | paste -sd ' ')"
[ -e "$program_files/readme.txt" ] && fail "a readme.txt beside the programs" || pass "no readme.txt beside the programs"
links=$(cd "$start_menu" && find . -path './Brevox*' -name '*.lnk' | sort | paste -sd ' ')
case "$links" in
  "./Brevox"*"/Brevox.lnk ./Brevox"*"/Uninstall.lnk") pass "a Start-menu entry ($links)" ;;
  *) fail "no Start-menu entry (\"$links\")" ;;
esac
same "the registry holds the .bvx file type" "$(
  cat <<'EOF'
HKEY_CLASSES_ROOT\.bvx
    (Default)    REG_SZ    Brevox.File
HKEY_CLASSES_ROOT\Brevox.File
    (Default)    REG_SZ    Brevox compressed file
HKEY_CLASSES_ROOT\Brevox.File\DefaultIcon
    (Default)    REG_SZ    C:\Program Files\Brevox\brevox.exe,0
HKEY_CLASSES_ROOT\Brevox.File\shell
HKEY_CLASSES_ROOT\Brevox.File\shell\open
HKEY_CLASSES_ROOT\Brevox.File\shell\open\command
    (Default)    REG_SZ    "C:\Program Files\Brevox\brevox.exe" "%1"
EOF
)" "$(query 'HKCR\.bvx'; query 'HKCR\Brevox.File' /s)"
same "the file type's icon is in brevox.exe" "yes" \
  "$([ "$(wine "$probe_exe" icons 'C:\Program Files\Brevox\brevox.exe' 2>/dev/null | tr -d '\r')" -ge 1 ] && echo yes)"
same "the installed bvx.exe runs" "bvx $(sed -n 's/^project(Brevox VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
  "$(wine "$program_files/bvx.exe" --version 2>/dev/null | tr -d '\r' | head -n 1)"

# A double click on a .bvx: Windows starts what the file type names.
mkdir "$work/files"
cp testdata/alice29.txt "$work/files/book.txt"
touch -d '2022-06-07 08:09:10' "$work/files/book.txt"
(cd "$work/files" && env -u DISPLAY "$linux/ui/brevox" book.txt)
wine start /wait /unix "$work/files/book.txt.bvx" >/dev/null 2>&1 || true
for _ in $(seq 50); do
  [ -e "$work/files/book.txt" ] && [ ! -e "$work/files/book.txt.bvx" ] && break
  sleep 0.2
done
if cmp -s "$work/files/book.txt" testdata/alice29.txt && [ ! -e "$work/files/book.txt.bvx" ]; then
  pass "wine start of a .bvx decompresses it with the installed brevox.exe"
else
  fail "wine start of a .bvx did not decompress it"
fi

uninstall
same "the uninstaller leaves no file or folder of its own" "$before" "$(tree)"
for key in "${keys[@]}"; do
  has_key "$key" && fail "the registry key $key is left" || pass "no registry key $key"
done

# A standard key put beside the programs is the user's: it stays, and with
# it the folder.
install
printf 'the key\r\n' >"$program_files/readme.txt"
uninstall
same "the uninstaller keeps the user's readme.txt, and removes the rest" "readme.txt" \
  "$(ls "$program_files" 2>/dev/null | paste -sd ' ')"

# A .bvx file type that another program has taken since is left to it.
install
wine reg add 'HKCR\.bvx' /ve /d Other.File /f >/dev/null 2>&1
uninstall
same "the uninstaller leaves a .bvx type another program took" "Other.File" \
  "$(query 'HKCR\.bvx' | sed -n 's/.*REG_SZ *//p')"

finish
