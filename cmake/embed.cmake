# Files linked into the binary as read-only tables (embed-files.cmake).
# bramolet_embed(<generated .cpp> <table name> <file>...)
function(bramolet_embed out table)
  string(REPLACE ";" "|" _files "${ARGN}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DFILES=${_files}" "-DTABLE=${table}"
            "-DORIGINE_SITE=${BRAMOLET_SITE_ORIGIN}" -P "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
    DEPENDS ${ARGN} "${CMAKE_SOURCE_DIR}/cmake/embed-files.cmake"
    COMMENT "Embedding ${table}"
    VERBATIM)
endfunction()

# The files of dist/, served to the web view.
set(BRAMOLET_DIST_FILES
  "${CMAKE_SOURCE_DIR}/dist/logo-texte.png"
  "${CMAKE_SOURCE_DIR}/dist/index.html")
set(BRAMOLET_EMBEDDED_CPP "${CMAKE_BINARY_DIR}/generated/pages_embarquees.cpp")
bramolet_embed("${BRAMOLET_EMBEDDED_CPP}" pages ${BRAMOLET_DIST_FILES})

# The program's icon for the windows of a system that takes it from the
# program (GTK's window icon), at the sizes of the desktop's usual lists.
set(BRAMOLET_EMBEDDED_ICONS_CPP "${CMAKE_BINARY_DIR}/generated/icones_embarquees.cpp")
bramolet_embed("${BRAMOLET_EMBEDDED_ICONS_CPP}" icones
  "${CMAKE_SOURCE_DIR}/icons/32x32.png"
  "${CMAKE_SOURCE_DIR}/icons/128x128.png"
  "${CMAKE_SOURCE_DIR}/icons/128x128@2x.png")
