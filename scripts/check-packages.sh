#!/usr/bin/env bash
# Builds the Debian packages brevox, bvx, libbrevox0 and libbrevox-dev as a
# distribution would (Debian's build and hardening flags, stripped programs
# and library, compressed manual pages and changelog), checks them with
# lintian, then unpacks them into a throw-away root and uses them there: the
# desktop entry, AppStream metadata and MIME type are validated, bvx and
# brevox compress and decompress a file, bvx is checked to need no Qt, the
# shared library to export exactly its symbols file, and the library
# examples are built against the unpacked libbrevox-dev with CMake's
# find_package and with pkg-config.
# The packages are left in build/package/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fail() { echo "check-packages: $*" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

scripts/install-deps.sh packaging

# --- build -------------------------------------------------------------------
# hardening=+all adds bind-now (-z now) to the default fortify, stack
# protector and RELRO; PIE is the compiler's default on Debian. CMake does
# not read CPPFLAGS (where _FORTIFY_SOURCE is), so they join the compiler
# flags, as Debian's own CMake build helper does.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset package

build="$root/build/package"
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
rm -f "$build"/*.deb
(cd "$build" && cpack) >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
soversion=${version%%.*}
debs=("$build/brevox_${version}_$arch.deb" "$build/bvx_${version}_$arch.deb"
      "$build/libbrevox${soversion}_${version}_$arch.deb" "$build/libbrevox-dev_${version}_$arch.deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || fail "$(basename "$deb") was not built"
done

# --- lintian -------------------------------------------------------------------
# Errors, warnings and information tags all fail the check. A tag kept on
# purpose would go in a lintian override installed with the package
# (usr/share/lintian/overrides/<package>), with the reason beside it; there
# are none. Pedantic tags are shown but do not fail.
echo "check-packages: lintian $(lintian --version | sed 's/^Lintian v//')"
if ! lintian --display-info --pedantic --fail-on error,warning,info "${debs[@]}" \
     2> >(grep -v 'running with root privileges' >&2); then
  fail "lintian found problems (above)"
fi

# --- unpack into a throw-away root -----------------------------------------------
dest="$scratch/root"
for deb in "${debs[@]}"; do
  dpkg -x "$deb" "$dest"
done
libdir="usr/lib/$triplet"
# Each file in the package it belongs to.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
in_package() {
  local deb=$1; shift
  local listed; listed=$(contents "$deb")
  for f in "$@"; do
    grep -qxF "$f" <<<"$listed" || fail "$f is not in $(basename "$deb")"
  done
}
in_package "${debs[0]}" usr/bin/brevox usr/share/man/man1/brevox.1.gz \
  usr/share/icons/hicolor/scalable/apps/brevox.svg \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-brevox.svg \
  usr/share/doc/brevox/copyright usr/share/doc/brevox/changelog.gz
in_package "${debs[1]}" usr/bin/bvx usr/share/man/man1/bvx.1.gz usr/share/bash-completion/completions/bvx \
  usr/share/doc/bvx/copyright
in_package "${debs[2]}" "$libdir/libbrevox.so.$soversion" "$libdir/libbrevox.so.$version" \
  "usr/share/doc/libbrevox$soversion/copyright"
in_package "${debs[3]}" usr/include/brevox.h usr/include/brevox/brevox.h "$libdir/libbrevox.so" "$libdir/libbrevox.a" \
  "$libdir/pkgconfig/brevox.pc" "$libdir/cmake/Brevox/BrevoxConfig.cmake" usr/share/man/man3/libbrevox.3.gz \
  usr/share/doc/libbrevox-dev/copyright
# A headless machine: bvx needs neither Qt nor the window's package.
bvx_depends=$(dpkg-deb -f "${debs[1]}" Depends)
grep -qi qt <<<"$bvx_depends" && fail "bvx depends on Qt: $bvx_depends"
dpkg-deb -f "${debs[0]}" Depends | grep -qF "bvx (= $version)" || fail "brevox does not depend on bvx"

# --- the shared library: its name, and exactly the symbols its file lists ------------
so="$dest/$libdir/libbrevox.so.$soversion"
readelf -d "$so" | grep -qF "Library soname: [libbrevox.so.$soversion]" || fail "libbrevox has another SONAME"
dpkg-deb --ctrl-tarfile "${debs[2]}" | tar -xO ./symbols >"$scratch/symbols"
exported=$(nm -D --defined-only "$so" | awk '{print $3}' | sort)
listed=$(sed -n 's/^ \([^@]*\)@Base .*/\1/p' "$scratch/symbols" | sort)
[ "$exported" = "$listed" ] || fail "the library's symbols and its symbols file differ: $(diff <(echo "$listed") <(echo "$exported") | tr '\n' ' ')"
grep -qvE '^brevox_' <<<"$exported" && fail "the library exports more than the brevox_ functions"

# --- hardening, as the binaries show it ----------------------------------------------
for program in brevox bvx; do
  elf=$(readelf -hldSW --dyn-syms "$dest/usr/bin/$program")
  grep -qE 'Type: *DYN' <<<"$elf" && grep -qE 'FLAGS_1.*PIE' <<<"$elf" || fail "$program is not position-independent"
  grep -q 'BIND_NOW' <<<"$elf" || fail "$program is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$elf" || fail "$program has no read-only relocations"
  grep -qE '\.debug_|\.symtab|\.comment' <<<"$elf" && fail "$program is not stripped"
  grep -q '__stack_chk_fail' <<<"$elf" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$elf" || fail "$program uses no fortified functions"
done
elf=$(readelf -hldSW --dyn-syms "$so")
grep -q 'BIND_NOW' <<<"$elf" || fail "libbrevox is not linked with -z now"
grep -q 'GNU_RELRO' <<<"$elf" || fail "libbrevox has no read-only relocations"
grep -qE '\.debug_|\.symtab|\.comment' <<<"$elf" && fail "libbrevox is not stripped"
grep -q '__stack_chk_fail' <<<"$elf" || fail "libbrevox has no stack protector"

# --- desktop entry, AppStream metadata, MIME type, icon -------------------------------
share="$dest/usr/share"
desktop-file-validate "$share/applications/brevox.desktop"
appstreamcli validate --no-net --pedantic "$share"/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$dest" >/dev/null || fail "appstreamcli validate-tree found problems"
update-mime-database "$share/mime" 2>/dev/null
grep -qx '50:application/x-brevox:\*\.bvx' "$share/mime/globs2" || fail "*.bvx does not map to application/x-brevox"
grep -qx 'application/x-brevox:application-x-brevox' "$share/mime/icons" || fail "application/x-brevox has no icon"
icon=$(sed -n 's/^Icon=//p' "$share/applications/brevox.desktop")
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"

# --- the installed programs -------------------------------------------------------------
work="$scratch/work"
mkdir -p "$work"
cp testdata/alice29.txt "$work/sample.txt"
"$dest/usr/bin/bvx" --version | grep -qF "$version" || fail "bvx --version does not say $version"
"$dest/usr/bin/bvx" -q "$work/sample.txt"
mv "$work/sample.txt" "$work/original.txt"
"$dest/usr/bin/bvx" -d -q "$work/sample.txt.bvx"
cmp "$work/original.txt" "$work/sample.txt" || fail "bvx did not give the file back"
BVX_PASSWORD=packaged "$dest/usr/bin/bvx" -q -f --scramble "$work/sample.txt"
rm "$work/sample.txt"
BVX_PASSWORD=packaged "$dest/usr/bin/bvx" -d -q "$work/sample.txt.bvx"
cmp "$work/original.txt" "$work/sample.txt" || fail "bvx did not give a scrambled file back"
# brevox with a path runs without a display: compresses, deletes the source.
rm "$work/sample.txt.bvx"
env -u DISPLAY -u WAYLAND_DISPLAY "$dest/usr/bin/brevox" "$work/sample.txt" >/dev/null
[ -f "$work/sample.txt.bvx" ] && [ ! -e "$work/sample.txt" ] || fail "brevox did not compress the file"
env -u DISPLAY -u WAYLAND_DISPLAY "$dest/usr/bin/brevox" "$work/sample.txt.bvx" >/dev/null
cmp "$work/original.txt" "$work/sample.txt" || fail "brevox did not give the file back"

# --- the library examples against libbrevox-dev ---------------------------------------
# The unpacked tree is not where the loader looks: LD_LIBRARY_PATH points there.
export LD_LIBRARY_PATH="$dest/$libdir"
scripts/check-examples.sh "$dest/usr" "$scratch/examples"

# The pkg-config file finds its paths from its own place, so the unpacked
# tree works as it stands, without a sysroot.
pc="$dest/$libdir/pkgconfig/brevox.pc"
grep -q '^prefix=${pcfiledir}/' "$pc" || fail "brevox.pc does not find its prefix from its own place"
[ "$(PKG_CONFIG_LIBDIR="${pc%/*}" pkg-config --variable=libdir brevox)" -ef "$dest/$libdir" ] \
  || fail "brevox.pc does not name the unpacked $libdir"
pkg-config --cflags brevox --with-path="${pc%/*}" | grep -q -- '-std=' && fail "brevox.pc names a language standard"

echo "check-packages: $(cd "$build" && echo *.deb) built, lintian-clean, and work unpacked"
