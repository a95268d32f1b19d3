# The files of dist/ become a read-only table linked into the binary.
set(BRAMOLET_DIST_FILES
  "${CMAKE_SOURCE_DIR}/dist/logo-texte.png"
  "${CMAKE_SOURCE_DIR}/dist/index.html")
string(REPLACE ";" "|" _dist_files "${BRAMOLET_DIST_FILES}")
set(BRAMOLET_EMBEDDED_CPP "${CMAKE_BINARY_DIR}/generated/pages_embarquees.cpp")
add_custom_command(
  OUTPUT "${BRAMOLET_EMBEDDED_CPP}"
  COMMAND ${CMAKE_COMMAND} "-DOUT=${BRAMOLET_EMBEDDED_CPP}" "-DFILES=${_dist_files}"
          -P "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  DEPENDS ${BRAMOLET_DIST_FILES} "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
  COMMENT "Embedding dist/"
  VERBATIM)
