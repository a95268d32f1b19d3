# Installation for one user (cmake --install <build> --prefix ~/.local): the
# binary, a desktop entry that offers the program in the file manager's
# "Open with" for the accepted file types, and the icons in the hicolor theme.
# Nothing here makes the program the default application of any type.

include(GNUInstallDirs)

install(TARGETS bramolet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(taille 32x32 128x128)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${taille}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${taille}/apps RENAME bramolet.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME bramolet.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME bramolet.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/symbole.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME bramolet.svg)

# The manual page names this build's own folders (its identifier).
configure_file(${CMAKE_SOURCE_DIR}/packaging/bramolet.1.in ${CMAKE_BINARY_DIR}/installation/bramolet.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/installation/bramolet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The types of the 16 accepted extensions, in their order (jpg and jpeg share
# one; .msg has no type of its own in every MIME database, hence its usual one).
set(_types
  application/vnd.openxmlformats-officedocument.wordprocessingml.document application/msword application/pdf
  application/zip application/vnd.openxmlformats-officedocument.spreadsheetml.sheet
  application/vnd.ms-excel.sheet.macroEnabled.12 application/vnd.ms-excel text/csv message/rfc822
  application/vnd.ms-outlook image/jpeg image/png image/heif image/webp text/plain)
list(JOIN _types ";" BRAMOLET_TYPES_MIME)
string(APPEND BRAMOLET_TYPES_MIME ";")

# The entry names the installed binary by its absolute path, known only when
# the install runs (--prefix), so it is written then.
install(CODE "
  set(BRAMOLET_BINAIRE_INSTALLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bramolet\")
  set(BRAMOLET_TYPES_MIME \"${BRAMOLET_TYPES_MIME}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/bramolet.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/installation/bramolet.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/installation/bramolet.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")

# The Debian package of the same files, under /usr.
include(${CMAKE_CURRENT_LIST_DIR}/paquet-deb.cmake)
