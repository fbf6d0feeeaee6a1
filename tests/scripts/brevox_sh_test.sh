#!/usr/bin/env bash
# ./brevox.sh on a machine where everything is still to be installed and
# built shows how far the installation and the build are instead of
# looking hung, and prints nothing when all is there. Runs copies of the
# scripts against stand-ins for dpkg-query, apt-get, sudo, cmake and the
# program.
#   tests/scripts/brevox_sh_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tree/build/release/ui" "$work/bin"
cp "$root/brevox.sh" "$work/tree/"
cp "$root/scripts/install-deps.sh" "$work/tree/scripts/"
stand_in() { cat >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
stand_in sudo <<'X'
#!/bin/sh
exec "$@"
X
stand_in dpkg-query <<X
#!/bin/sh
cat "$work/package-state"
X
# apt-get install writes its status lines where APT::Status-Fd says, mixed
# with dpkg's own output on standard output.
stand_in apt-get <<'X'
#!/bin/bash
fd=
for a; do case $a in APT::Status-Fd=*) fd=${a#APT::Status-Fd=} ;; esac; done
case " $* " in *" install "*) ;; *) exit 0 ;; esac
[ -n "$fd" ] || exit 0
for p in 0 50 100; do echo "dlstatus:1:$p.0000:Retrieving file 1 of 2" >&"$fd"; done
echo "Unpacking libfoo (1.0) ..."
for p in 10 40 70 99; do echo "pmstatus:libfoo:$p.0000:Configuring libfoo (amd64)" >&"$fd"; done
X
# A build with two steps left, or none.
stand_in cmake <<X
#!/bin/sh
case " \$* " in
  *" --build "*) cat "$work/build-state" ;;
esac
X
cat >"$work/tree/build/release/ui/brevox" <<'X'
#!/bin/sh
echo "brevox ran with: $*"
X
chmod +x "$work/tree/build/release/ui/brevox"

fail=0
check() {  # check WHAT PATTERN FILE
  if ! grep -qF -- "$2" "$3"; then
    echo "FAIL: $1: no '$2' in:"; sed 's/^/    /' "$3"; fail=1
  fi
}

echo not-installed >"$work/package-state"
printf '[1/2] Building CXX object ui/x.o\n[2/2] Linking CXX executable ui/brevox\n' >"$work/build-state"
PATH="$work/bin:$PATH" "$work/tree/brevox.sh" some-file >"$work/out" 2>"$work/err"
check "the installation starts" "Installing: cmake" "$work/err"
check "the download's progress" "Downloading: 50%" "$work/err"
check "the installation's progress" "Installing: 70%  Configuring libfoo (amd64)" "$work/err"
check "the installation's end" "Installed." "$work/err"
check "the build starts" "Building brevox" "$work/err"
check "the build's progress" "[2/2] Linking CXX executable ui/brevox" "$work/err"
check "the program ran" "brevox ran with: some-file" "$work/out"
if grep -q "Unpacking libfoo" "$work/err" "$work/out"; then echo "FAIL: dpkg's own lines shown"; fail=1; fi

# Everything there: the program alone speaks.
echo installed >"$work/package-state"
echo "ninja: no work to do." >"$work/build-state"
touch "$work/tree/build/release/CMakeCache.txt"
PATH="$work/bin:$PATH" "$work/tree/brevox.sh" some-file >"$work/out" 2>"$work/err"
if [ -s "$work/err" ]; then echo "FAIL: output when nothing is to do:"; cat "$work/err"; fail=1; fi
check "the program ran" "brevox ran with: some-file" "$work/out"
[ $fail -eq 0 ] && echo "brevox.sh shows its progress"
exit $fail
