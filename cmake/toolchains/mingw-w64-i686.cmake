# Windows, 32-bit: cmake --preset windows-x86. Built, not run: the build
# machines' Wine is 64-bit only (their kernels start no 32-bit programs), so
# there is no emulator and the tests are built but not registered.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BREVOX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
