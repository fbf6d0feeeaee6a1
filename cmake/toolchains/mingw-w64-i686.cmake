# Windows, 32-bit: cmake --preset windows-x86. Built, not run: Wine here runs
# 64-bit programs only, so no emulator and no tests are registered.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(BREVOX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
