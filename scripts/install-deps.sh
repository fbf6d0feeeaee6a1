#!/usr/bin/env bash
# Installs the Debian packages Brevox needs to build, test and run.
# Quick and silent when everything is already there.
#   scripts/install-deps.sh               build, test and run
#   scripts/install-deps.sh screenshots   also what scripts/screenshots.sh needs
#   scripts/install-deps.sh packaging     also what scripts/check-packages.sh needs
#   scripts/install-deps.sh windows       also the Windows cross build and Wine
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev clang-format-14
  googletest libgtest-dev pkgconf dpkg-dev valgrind
  qt6-base-dev libqt6svg6 fonts-liberation libxxhash-dev
  python3
)
if [ "${1:-}" = screenshots ]; then
  # twm needs the core X fonts to draw its title bars.
  packages+=(xvfb xauth x11-utils twm xfonts-base xfonts-75dpi imagemagick xdotool librsvg2-bin python3)
fi

# "packaging": building the Debian packages (file is what CPack's dependency
# search runs) and checking them and their desktop files.
if [ "${1:-}" = packaging ]; then
  packages+=(file lintian desktop-file-utils appstream shared-mime-info)
fi

# "windows": the MinGW-w64 cross compilers (the -posix thread model the
# toolchain files use comes with them), Wine to run the 64-bit tests with
# its fonts for the window, NSIS for the installers (unzip to look into the
# portable .zip), and an X server with xdotool for the windows' tests. About 1.5 GB, so not part of every install;
# CI asks for them, and ./test.sh runs the Windows tests when they are there.
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 fonts-wine nsis unzip xvfb xauth xdotool)
fi

# "bench": also the tools the benchmark compares against (zstd's library for
# bench/small_messages), and gnuplot.
if [ "${1:-}" = bench ]; then
  packages+=(gzip libdeflate-tools zstd libzstd-dev lz4 xz-utils gnuplot-nox)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

# apt-get's status lines (APT::Status-Fd) as progress: one line rewritten in
# place on a terminal, elsewhere a line at every tenth of each stage. The
# other lines (dpkg's own) are left out.
show_progress() {
  local line kind percent what shown=
  while IFS= read -r line; do
    case "$line" in
      dlstatus:*) kind=Downloading ;;
      pmstatus:*) kind=Installing ;;
      *) continue ;;
    esac
    IFS=: read -r _ _ percent what <<<"$line"
    percent=${percent%%.*}
    if [ -t 1 ]; then
      printf '\r\033[K%s: %3d%%  %s' "$kind" "$percent" "$what"
    elif [ "$kind $((percent / 10))" != "$shown" ]; then
      shown="$kind $((percent / 10))"
      echo "$kind: $percent%  $what"
    fi
  done
  if [ -t 1 ]; then echo; fi
}

echo "Installing: ${missing[*]}"
echo "(with what they need, this can take several minutes on a fresh machine)"
echo "Reading the package lists..."
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o APT::Status-Fd=1 \
  "${missing[@]}" | show_progress
echo "Installed."
