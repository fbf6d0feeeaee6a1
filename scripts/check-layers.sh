#!/usr/bin/env bash
# Checks that dependencies point one way: engine/ <- container/ <- (ui/, cli/),
# with engine/reference/ (the plain implementations for tests) used by no
# program code, that system headers are included only by the platform layer
# (container/platform/posix, container/platform/windows), and that every
# project include names its folder from the project root. Prints each offending line; exit status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# forbid FOLDER PATTERN WHY: no file under FOLDER may include a path matching PATTERN.
forbid() {
  local folder=$1 pattern=$2 why=$3 hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^#include \"($pattern)" "$folder" || true)
  if [ -n "$hits" ]; then
    echo "check-layers: $why:"
    echo "$hits" | sed 's/^/    /'
    status=1
  fi
}

forbid engine 'container/|ui/|cli/|tests/|fuzz/|bench/' "engine/ includes a layer above it"
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include "engine/reference/' engine --exclude-dir=reference || true)
if [ -n "$hits" ]; then
  echo "check-layers: the engine includes reference code:"; echo "$hits" | sed 's/^/    /'; status=1
fi
forbid container 'engine/reference/|ui/|cli/|tests/|fuzz/|bench/' "container/ includes a layer above it or reference code"
forbid ui 'engine/reference/|cli/|tests/|fuzz/|bench/' "ui/ includes bvx, tests or reference code"
forbid cli 'engine/reference/|ui/|tests/|fuzz/|bench/' "cli/ includes the window, tests or reference code"

# Platform code stays in container/platform/posix and container/platform/windows,
# and in ui/win32, the window's part on Win32 (its toolkit is the system's own
# window functions): nothing else includes the system's own headers or those
# folders. ui/ outside ui/qt and ui/win32 includes no toolkit at all.
system_headers='unistd\.h|fcntl\.h|termios\.h|iconv\.h|dirent\.h|signal\.h|sys/[a-z_]+\.h|windows\.h|io\.h|winternl\.h|shellapi\.h|commctrl\.h|commdlg\.h'
hits=$(grep -rnE --include='*.h' --include='*.cpp' "^#include <($system_headers)>" engine container ui cli \
         | grep -vE '^(container/platform/(posix|windows)|ui/win32)/' || true)
if [ -n "$hits" ]; then
  echo "check-layers: platform headers outside container/platform/posix, container/platform/windows and ui/win32:"
  echo "$hits" | sed 's/^/    /'; status=1
fi
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include <Q' ui | grep -vE '^ui/qt/' || true)
if [ -n "$hits" ]; then
  echo "check-layers: Qt outside ui/qt:"; echo "$hits" | sed 's/^/    /'; status=1
fi
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include "ui/(qt|win32)/' ui | grep -vE '^ui/(qt|win32)/' || true)
if [ -n "$hits" ]; then
  echo "check-layers: the window's shared part includes a toolkit's part:"; echo "$hits" | sed 's/^/    /'; status=1
fi
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include "container/platform/(posix|windows)/' \
         engine container ui cli tests fuzz bench examples |
         grep -vE '^(container/platform/(posix|windows)/|ui/win32/.*"container/platform/windows/)' || true)
if [ -n "$hits" ]; then
  echo "check-layers: a platform's own files included from outside it:"; echo "$hits" | sed 's/^/    /'; status=1
fi

# Project includes name their folder: "engine/symbol_model.h", not "symbol_model.h".
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include "[^/"]+"' \
         engine container ui cli tests fuzz bench examples | grep -v '\.moc"' || true)
if [ -n "$hits" ]; then
  echo "check-layers: includes without their folder:"; echo "$hits" | sed 's/^/    /'; status=1
fi

[ $status -eq 0 ] && echo "check-layers: dependencies point one way"
exit $status
