# The Debian package of this tree, bramolet_VERSION_ARCH.deb at its root:
#   cmake --build --preset release --target paquet_deb
# scripts/paquet-deb makes it from what the install rules put under /usr.
find_program(DPKG_DEB_PROGRAM dpkg-deb)
if(NOT DPKG_DEB_PROGRAM)
  return()
endif()

# Debian asks every package for a maintainer with an address.
set(BRAMOLET_DEB_MAINTAINER "Bramolet <contact@bramolet.fr>" CACHE STRING
    "The Debian package's maintainer, a name and an address in angle brackets")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _architecture_deb OUTPUT_STRIP_TRAILING_WHITESPACE)
set(BRAMOLET_PAQUET_DEB ${CMAKE_BINARY_DIR}/bramolet_${BRAMOLET_VERSION}_${_architecture_deb}.deb)
file(GLOB _icones_deb CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/*.png ${CMAKE_SOURCE_DIR}/icons/*.svg)
add_custom_command(
  OUTPUT ${BRAMOLET_PAQUET_DEB}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/paquet-deb ${CMAKE_BINARY_DIR}
  DEPENDS bramolet ${CMAKE_SOURCE_DIR}/scripts/paquet-deb ${CMAKE_SOURCE_DIR}/packaging/bramolet.desktop.in
          ${CMAKE_BINARY_DIR}/installation/bramolet.1 ${CMAKE_SOURCE_DIR}/cmake/install.cmake ${_icones_deb}
  COMMENT "Debian package ${BRAMOLET_PAQUET_DEB}"
  VERBATIM)
add_custom_target(paquet_deb DEPENDS ${BRAMOLET_PAQUET_DEB})

# The package is checked where it is made for users: a build of the real
# site, without sanitizers.
if(BUILD_TESTING AND NOT BRAMOLET_SITE_HOST STREQUAL "localhost" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  # ctest builds nothing: the package is made first, as a fixture.
  add_test(NAME paquet_deb_construit COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target paquet_deb)
  set_tests_properties(paquet_deb_construit PROPERTIES FIXTURES_SETUP paquet_deb LABELS "e2e;paquet")
  add_test(NAME paquet_deb_installe_et_ouvre
           COMMAND ${CMAKE_SOURCE_DIR}/tests/paquet/paquet_deb.sh ${BRAMOLET_PAQUET_DEB} ${BRAMOLET_VERSION}
                   ${CMAKE_SOURCE_DIR}/tests/e2e/fermer.py)
  set_tests_properties(paquet_deb_installe_et_ouvre PROPERTIES FIXTURES_REQUIRED paquet_deb LABELS "e2e;paquet"
                       TIMEOUT 300)
endif()
