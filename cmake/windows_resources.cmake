# brevox_add_windows_resources(<target> DESCRIPTION <text>
#                              [ICON <.ico file>] [VISUAL_STYLES]
#                              [DPI_AWARENESS System|PerMonitorV2])
#
# Compiles into a Windows program (windres):
#  - version information: the project's version as file and product version,
#    product name Brevox, DESCRIPTION as the file description, the copyright
#    line of LICENSE;
#  - an application manifest: runs as the invoking user (asInvoker), supports
#    Windows 7 to 11, and takes paths beyond MAX_PATH where the system allows
#    them (longPathAware). It sets no active code page: the programs keep the
#    system's ANSI code page, which names in .bvx files are read and written
#    in, rather than having it switched to UTF-8;
#  - for a window program: ICON as icon resource 1 (the one Explorer shows),
#    VISUAL_STYLES (common controls 6, themed), DPI_AWARENESS.
set(BREVOX_WINDOWS_RESOURCE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/windows)

function(brevox_add_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 RES "VISUAL_STYLES" "DESCRIPTION;ICON;DPI_AWARENESS" "")
  if(RES_UNPARSED_ARGUMENTS OR NOT RES_DESCRIPTION)
    message(FATAL_ERROR "brevox_add_windows_resources(${target}): needs DESCRIPTION, "
                        "takes ICON, VISUAL_STYLES, DPI_AWARENESS; got ${ARGN}")
  endif()

  get_target_property(rc_name ${target} OUTPUT_NAME)
  if(NOT rc_name)
    set(rc_name ${target})
  endif()
  set(rc_file_name ${rc_name}${CMAKE_EXECUTABLE_SUFFIX})
  # Resource strings double their quotes.
  string(REPLACE "\"" "\"\"" rc_description "${RES_DESCRIPTION}")
  set(rc_version "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE rc_copyright REGEX "^Copyright " LIMIT_COUNT 1)
  set(rc_icon "")
  set(icon "")
  if(RES_ICON)
    get_filename_component(icon ${RES_ICON} ABSOLUTE)
    set(rc_icon "1 ICON \"${icon}\"")
  endif()

  set(manifest_dpi "")
  if(RES_DPI_AWARENESS STREQUAL "System")
    set(dpi_aware true)
    set(dpi_awareness System)
  elseif(RES_DPI_AWARENESS STREQUAL "PerMonitorV2")
    # Windows before 10 version 1607 read dpiAware (true/pm: per monitor from
    # 8.1 on, the system's DPI before); later ones read dpiAwareness and take
    # the first mode they know (PerMonitorV2 from version 1703 on).
    set(dpi_aware true/pm)
    set(dpi_awareness "PerMonitorV2, PerMonitor")
  elseif(RES_DPI_AWARENESS)
    message(FATAL_ERROR "brevox_add_windows_resources(${target}): DPI_AWARENESS is System or PerMonitorV2")
  endif()
  if(RES_DPI_AWARENESS)
    string(CONCAT manifest_dpi
      "\n      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">${dpi_aware}</dpiAware>"
      "\n      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
      "${dpi_awareness}</dpiAwareness>")
  endif()
  set(manifest_dependencies "")
  if(RES_VISUAL_STYLES)
    string(CONCAT manifest_dependencies
      "\n  <dependency>"
      "\n    <dependentAssembly>"
      "\n      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
      "\n                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
      "\n    </dependentAssembly>"
      "\n  </dependency>")
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(rc_manifest ${dir}/${rc_name}.manifest)
  configure_file(${BREVOX_WINDOWS_RESOURCE_TEMPLATES}/program.manifest.in ${rc_manifest} @ONLY)
  configure_file(${BREVOX_WINDOWS_RESOURCE_TEMPLATES}/program.rc.in ${dir}/${rc_name}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${rc_name}.rc)
  # windres reports no dependencies: the files the script names.
  set_source_files_properties(${dir}/${rc_name}.rc PROPERTIES OBJECT_DEPENDS "${rc_manifest};${icon}")
endfunction()
