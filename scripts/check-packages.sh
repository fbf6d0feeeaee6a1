#!/usr/bin/env bash
# Builds the Debian packages brevox and libbrevox-dev as a distribution would
# (Debian's build and hardening flags, stripped programs, compressed manual
# pages and changelog), checks them with lintian, then unpacks both into a
# throw-away root and uses them there: the desktop entry, AppStream metadata
# and MIME type are validated, bvx and brevox compress and decompress a file,
# and the library example is built against the unpacked libbrevox-dev with
# CMake's find_package and with pkg-config.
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
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset package

build="$root/build/package"
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
rm -f "$build"/*.deb
(cd "$build" && cpack) >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$build/brevox_${version}_$arch.deb" "$build/libbrevox-dev_${version}_$arch.deb")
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
for f in usr/bin/brevox usr/bin/bvx \
         usr/share/man/man1/brevox.1.gz usr/share/man/man1/bvx.1.gz \
         usr/share/bash-completion/completions/bvx \
         usr/share/icons/hicolor/scalable/apps/brevox.svg \
         usr/share/icons/hicolor/scalable/mimetypes/application-x-brevox.svg \
         usr/share/doc/brevox/copyright usr/share/doc/brevox/changelog.gz \
         usr/include/brevox/brevox.h "$libdir/libbrevox.a" "$libdir/pkgconfig/brevox.pc" \
         "$libdir/cmake/Brevox/BrevoxConfig.cmake" \
         usr/share/doc/libbrevox-dev/copyright usr/share/doc/libbrevox-dev/changelog.gz; do
  [ -f "$dest/$f" ] || fail "$f is in neither package"
done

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

# --- the library example against libbrevox-dev ------------------------------------------
cmake -S examples/library -B "$scratch/example" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" >/dev/null
found=$(sed -n 's/^Brevox_DIR:PATH=//p' "$scratch/example/CMakeCache.txt")
[ "$found" = "$dest/$libdir/cmake/Brevox" ] || fail "find_package(Brevox) found $found, not the unpacked package"
cmake --build "$scratch/example" >/dev/null
echo -n "find_package build: "
"$scratch/example/bvx_example"

# The pkg-config file holds plain /usr paths; the sysroot maps them into the
# throw-away root, as in a cross build. No flags but its own.
pc="$dest/$libdir/pkgconfig/brevox.pc"
grep -q pcfiledir "$pc" && fail "brevox.pc resolves its paths through its own location"
[ "$(PKG_CONFIG_LIBDIR="${pc%/*}" pkg-config --variable=libdir brevox)" = "/$libdir" ] \
  || fail "brevox.pc does not name /$libdir"
pc_flags=$(PKG_CONFIG_SYSROOT_DIR="$dest" PKG_CONFIG_LIBDIR="${pc%/*}" pkg-config --cflags --libs brevox)
g++ examples/library/main.cpp $pc_flags -o "$scratch/example-pc"
echo -n "pkg-config build:   "
"$scratch/example-pc"

echo "check-packages: $(cd "$build" && echo *.deb) built, lintian-clean, and work unpacked"
