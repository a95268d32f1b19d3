# The files of dist/ become a read-only table linked into the binary.
set(BRAMOLET_DIST_FILES
  "${CMAKE_SOURCE_DIR}/dist/logo-texte.png"
  "${CMAKE_SOURCE_DIR}/dist/index.html")
string(REPLACE ";" "|" _dist_files "${BRAMOLET_DIST_FILES}")
set(BRAMOLET_EMBEDDED_CPP "${CMAKE_BINARY_DIR}/generated/pages_embarquees.cpp")
add_custom_command(
  OUTPUT "${BRAMOLET_EMBEDDED_CPP}"
  COMMAND ${CMAKE_COMMAND} "-DOUT=${BRAMOLET_EMBEDDED_CPP}" "-DFILES=${_dist_files}" -DTABLE=pages
          "-DORIGINE_SITE=${BRAMOLET_SITE_ORIGIN}"
          -P "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  DEPENDS ${BRAMOLET_DIST_FILES} "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  COMMENT "Embedding dist/"
  VERBATIM)

# The program's icon for the windows of a system that takes it from the
# program (GTK's window icon), at the sizes of the desktop's usual lists.
set(BRAMOLET_ICON_FILES
  "${CMAKE_SOURCE_DIR}/icons/32x32.png"
  "${CMAKE_SOURCE_DIR}/icons/128x128.png"
  "${CMAKE_SOURCE_DIR}/icons/128x128@2x.png")
string(REPLACE ";" "|" _icon_files "${BRAMOLET_ICON_FILES}")
set(BRAMOLET_EMBEDDED_ICONS_CPP "${CMAKE_BINARY_DIR}/generated/icones_embarquees.cpp")
add_custom_command(
  OUTPUT "${BRAMOLET_EMBEDDED_ICONS_CPP}"
  COMMAND ${CMAKE_COMMAND} "-DOUT=${BRAMOLET_EMBEDDED_ICONS_CPP}" "-DFILES=${_icon_files}" -DTABLE=icones
          -P "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  DEPENDS ${BRAMOLET_ICON_FILES} "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  COMMENT "Embedding the window icon"
  VERBATIM)
