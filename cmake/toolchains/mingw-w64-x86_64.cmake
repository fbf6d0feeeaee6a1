# Windows, 64-bit: cmake --preset windows. Tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BREVOX_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Wine in a prefix of the build's own, so that tests neither see nor change
# the user's ~/.wine; the first start creates it (many seconds), later ones
# reuse it. WINEDEBUG=-all keeps Wine's diagnostics out of the tests' output.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all wine)
