# cmake -D OBJDUMP=<objdump> -D PROGRAM_LIST=<file> -P windows_imports_check.cmake
#
# Fails when a program named in PROGRAM_LIST (one path a line) imports a DLL
# that is not part of Windows: the programs are linked statically, so a
# runtime DLL (libstdc++, libgcc, winpthreads) showing up here means a
# program that will not start on a machine without that DLL beside it.

cmake_minimum_required(VERSION 3.25)

# Windows' own DLLs the programs may use. A new one joins here only if every
# supported Windows version has it.
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
  ntdll.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll
  winmm.dll ws2_32.dll)

file(STRINGS ${PROGRAM_LIST} programs)
set(failures "")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      string(APPEND failures "\n  ${program}: ${dll}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Programs import DLLs that are not part of Windows:${failures}")
endif()
