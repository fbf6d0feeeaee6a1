# Settings every Windows build shares (cmake --preset windows, windows-x86).

# Resource scripts (version information, manifests) go through windres.
enable_language(RC)

# The wide-character Win32 functions throughout: file names are UTF-16 on
# Windows, and the ANSI functions would lose every name outside the code page.
add_compile_definitions(UNICODE _UNICODE)
# std::min and std::max stay usable beside <windows.h>.
add_compile_definitions(NOMINMAX)

# Windows 7 is the oldest system the programs' manifests name: a function
# newer than that is an error at compile time, not a missing entry point at
# start on an older system.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)

# A 32-bit C runtime's time_t is 32 bits unless asked otherwise: times after
# 2038 (DOS date-times reach 2107) would overflow.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(__MINGW_USE_VC2005_COMPAT)
endif()
