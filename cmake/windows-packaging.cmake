# What the Windows build puts on and around its programs: the resources of
# every program file (version block, icon, manifest) and the NSIS installer.

enable_language(RC)

# The resource script, once for the whole build, from the configuration's values.
string(REPLACE "." "," BRAMOLET_VERSION_COMMAS "${BRAMOLET_VERSION},0")
set(BRAMOLET_MANIFEST_FILE "${CMAKE_SOURCE_DIR}/packaging/windows/bramolet.manifest")
set(BRAMOLET_ICON_FILE "${CMAKE_SOURCE_DIR}/icons/icon.ico")
set(BRAMOLET_RESOURCES_RC "${CMAKE_BINARY_DIR}/generated/bramolet.rc")
configure_file("${CMAKE_SOURCE_DIR}/packaging/windows/bramolet.rc.in" "${BRAMOLET_RESOURCES_RC}" @ONLY)
# windres reads the script in the system's code page unless told otherwise.
string(APPEND CMAKE_RC_FLAGS " -c 65001")

# Every executable of the build, in every folder, gets the resources: called
# once all targets exist, so the program and any later one get them too.
function(bramolet_windows_resources_everywhere directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE "${BRAMOLET_RESOURCES_RC}")
      # windres reports no dependencies: a new icon or manifest rebuilds the object.
      set_source_files_properties("${BRAMOLET_RESOURCES_RC}" TARGET_DIRECTORY ${target} PROPERTIES
                                  OBJECT_DEPENDS "${BRAMOLET_MANIFEST_FILE};${BRAMOLET_ICON_FILE}")
      set_property(GLOBAL APPEND PROPERTY BRAMOLET_WINDOWS_PROGRAMS ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    bramolet_windows_resources_everywhere("${subdirectory}")
  endforeach()
endfunction()

# The resources read back from every program file of the build with Debian's
# tools (exiftool, icoutils' wrestool): called after the function above.
function(bramolet_windows_resources_test)
  get_property(programs GLOBAL PROPERTY BRAMOLET_WINDOWS_PROGRAMS)
  list(TRANSFORM programs REPLACE "(.+)" "$<TARGET_FILE:\\1>")
  find_program(PYTHON3 python3 REQUIRED)
  add_test(NAME ressources_windows
           COMMAND "${PYTHON3}" "${CMAKE_SOURCE_DIR}/tests/win32/ressources.py" --version "${BRAMOLET_VERSION}"
                   --icone "${BRAMOLET_ICON_FILE}" ${programs})
  set_tests_properties(ressources_windows PROPERTIES LABELS unit)
endfunction()

# bramolet_nsis_installer(OUTPUT file PROGRAM target [TARGET name]
#                         [DEFINES NAME=value...]): the installer of the
# program built by `target`, written to `file` by Debian's makensis; it
# installs the program as bramolet.exe, and beside it the web engine's loader
# that the program loads from its own folder (BRAMOLET_WEBVIEW2_LOADER,
# cmake/webview2-sdk.cmake). The build's identifier names what the script
# looks for of the program: its single-instance guard and its data folders.
# DEFINES are more of the script's defines, for the tests.
find_program(BRAMOLET_MAKENSIS makensis)
# A release's signing command (tools/signer-windows): signs one file in
# place. Empty: nothing is signed (every build but a release's).
set(BRAMOLET_WINDOWS_SIGNER "" CACHE FILEPATH "The command that Authenticode-signs one file in place")
function(bramolet_nsis_installer)
  cmake_parse_arguments(I "" "OUTPUT;PROGRAM;TARGET" "DEFINES" ${ARGN})
  if(NOT BRAMOLET_MAKENSIS)
    message(FATAL_ERROR "makensis is missing (scripts/install-deps --windows)")
  endif()
  set(script "${CMAKE_SOURCE_DIR}/packaging/windows/bramolet.nsi")
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _version "${BRAMOLET_VERSION}")
  list(TRANSFORM I_DEFINES PREPEND "-D" OUTPUT_VARIABLE defines)
  set(_signer)
  if(BRAMOLET_WINDOWS_SIGNER)
    set(_signer "-DSIGNATAIRE=${BRAMOLET_WINDOWS_SIGNER}")
  endif()
  add_custom_command(
    OUTPUT "${I_OUTPUT}"
    COMMAND "${BRAMOLET_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 "-DVERSION=${BRAMOLET_VERSION}"
            "-DVERSION_MAJEURE=${CMAKE_MATCH_1}" "-DVERSION_MINEURE=${CMAKE_MATCH_2}"
            "-DSITE=${BRAMOLET_SITE_ORIGIN}" "-DIDENTIFIANT=${BRAMOLET_IDENTIFIER}" ${defines}
            "-DPROGRAMME=$<TARGET_FILE:${I_PROGRAM}>" "-DCHARGEUR=${BRAMOLET_WEBVIEW2_LOADER}"
            "-DICONE=${BRAMOLET_ICON_FILE}" "-DSORTIE=${I_OUTPUT}" ${_signer} "${script}"
    DEPENDS "${script}" ${I_PROGRAM} "${BRAMOLET_WEBVIEW2_LOADER}" "${BRAMOLET_ICON_FILE}"
    COMMENT "Installer ${I_OUTPUT}"
    VERBATIM)
  if(I_TARGET)
    add_custom_target(${I_TARGET} ALL DEPENDS "${I_OUTPUT}")
  endif()
endfunction()
