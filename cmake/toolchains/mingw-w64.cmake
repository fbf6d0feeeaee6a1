# Windows programs from Debian's MinGW-w64 cross compilers. Included by the
# toolchain files of this folder, which set BREVOX_MINGW_TARGET (the
# compilers' target triplet) first.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: with the default -win32 thread model, g++ 12 has no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER ${BREVOX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVOX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVOX_MINGW_TARGET}-windres)

# Libraries and headers from the target's tree only; programs (wine, the
# build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${BREVOX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program stands alone: the C++ runtime, libgcc and winpthreads are
# linked in, so nothing but system DLLs is needed beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
