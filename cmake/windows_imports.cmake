# brevox_check_windows_imports(): every build then checks that each of its
# programs imports nothing but Windows' own DLLs (windows_imports_check.cmake).
# Called once every target exists.

# brevox_windows_programs(<dir> <var>): the executables of <dir> and below.
function(brevox_windows_programs dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    brevox_windows_programs(${subdirectory} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(brevox_check_windows_imports)
  brevox_windows_programs(${PROJECT_SOURCE_DIR} programs)
  set(list_file ${PROJECT_BINARY_DIR}/windows_programs.txt)
  set(content "")
  foreach(program IN LISTS programs)
    string(APPEND content "$<TARGET_FILE:${program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${list_file} CONTENT "${content}")
  set(script ${PROJECT_SOURCE_DIR}/cmake/windows_imports_check.cmake)
  set(stamp ${PROJECT_BINARY_DIR}/windows_imports.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D PROGRAM_LIST=${list_file} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${programs} ${script} ${list_file}
    COMMENT "Checking that the programs import only Windows' own DLLs"
    VERBATIM)
  add_custom_target(windows_imports ALL DEPENDS ${stamp})
endfunction()
