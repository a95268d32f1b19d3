# The configuration record: fixed at build time from a few cache variables,
# checked here so that a wrong value stops the configure with a clear message.

set(BRAMOLET_PRODUCT_NAME "Bramolet")
set(BRAMOLET_VERSION "1.3.1" CACHE STRING "Version of the program")
set(BRAMOLET_SITE_ORIGIN "https://bramolet.fr/" CACHE STRING
    "Base address of the site: https, a lower-case DNS host, an optional port, a closing /")
set(BRAMOLET_UPDATE_PUBKEY "" CACHE STRING "The update public key (base64 of the minisign public key text)")
set(BRAMOLET_TRUSTED_CERT "" CACHE FILEPATH
    "One extra certificate to trust (only for a localhost site); generated when it lies in the build tree")
set(BRAMOLET_UPDATE_TEST_KEY "" CACHE FILEPATH
    "A test build's update signing key (minisign secret key file in the build tree, generated when missing); its public key becomes the update public key")
set(BRAMOLET_INSTALL_MODE "passive")
option(BRAMOLET_DEVELOPER_TOOLS "Offer the web engine's developer tools (inspector)" OFF)
if(BRAMOLET_DEVELOPER_TOOLS)
  set(BRAMOLET_DEVELOPER_TOOLS_LITERAL true)
else()
  set(BRAMOLET_DEVELOPER_TOOLS_LITERAL false)
endif()

set(_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT BRAMOLET_SITE_ORIGIN MATCHES "^https://(${_label}(\\.${_label})*)(:([0-9]+))?/$")
  message(FATAL_ERROR
    "BRAMOLET_SITE_ORIGIN='${BRAMOLET_SITE_ORIGIN}' is not a site origin: it must be https://, "
    "a lower-case DNS host, an optional :port and a closing / (for example https://bramolet.fr/).")
endif()
set(BRAMOLET_SITE_HOST "${CMAKE_MATCH_1}")
set(BRAMOLET_SITE_PORT "${CMAKE_MATCH_6}")
if(BRAMOLET_SITE_PORT AND (BRAMOLET_SITE_PORT GREATER 65535 OR BRAMOLET_SITE_PORT EQUAL 0))
  message(FATAL_ERROR "BRAMOLET_SITE_ORIGIN='${BRAMOLET_SITE_ORIGIN}': the port must lie between 1 and 65535.")
endif()
if(BRAMOLET_SITE_PORT STREQUAL "443")
  message(FATAL_ERROR "BRAMOLET_SITE_ORIGIN='${BRAMOLET_SITE_ORIGIN}': leave out the default port 443.")
endif()
if(NOT BRAMOLET_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "BRAMOLET_VERSION='${BRAMOLET_VERSION}' must be MAJOR.MINOR.PATCH.")
endif()

# The identifier: the host's labels in reverse order, then ".windows".
string(REPLACE "." ";" _labels "${BRAMOLET_SITE_HOST}")
list(REVERSE _labels)
list(JOIN _labels "." BRAMOLET_IDENTIFIER)
set(BRAMOLET_IDENTIFIER "${BRAMOLET_IDENTIFIER}.windows")

set(BRAMOLET_UPDATE_ENDPOINT "${BRAMOLET_SITE_ORIGIN}telechargements/windows/latest.json")

# The one extra certificate: refused unless the site is on localhost.
set(BRAMOLET_TRUSTED_CERT_PEM "")
if(BRAMOLET_TRUSTED_CERT)
  if(NOT BRAMOLET_SITE_HOST STREQUAL "localhost")
    message(FATAL_ERROR
      "BRAMOLET_TRUSTED_CERT is only accepted for a site on localhost; "
      "the site host here is '${BRAMOLET_SITE_HOST}'. A real site needs a real certificate.")
  endif()
  if(NOT EXISTS "${BRAMOLET_TRUSTED_CERT}")
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${BRAMOLET_TRUSTED_CERT}" NORMALIZE _in_build_tree)
    if(NOT _in_build_tree)
      message(FATAL_ERROR "BRAMOLET_TRUSTED_CERT='${BRAMOLET_TRUSTED_CERT}' does not exist.")
    endif()
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    cmake_path(GET BRAMOLET_TRUSTED_CERT PARENT_PATH _cert_dir)
    cmake_path(REPLACE_EXTENSION BRAMOLET_TRUSTED_CERT LAST_ONLY ".key" OUTPUT_VARIABLE _key)
    file(MAKE_DIRECTORY "${_cert_dir}")
    execute_process(
      COMMAND "${OPENSSL_PROGRAM}" req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
              -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost"
              -keyout "${_key}" -out "${BRAMOLET_TRUSTED_CERT}"
      RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "openssl could not generate ${BRAMOLET_TRUSTED_CERT}")
    endif()
    message(STATUS "Generated the localhost test certificate ${BRAMOLET_TRUSTED_CERT}")
  endif()
  # The end-to-end tests run as an ordinary user, and so does the demo site
  # they start: this key of a certificate for localhost alone, which only
  # test builds trust, is readable by them.
  cmake_path(REPLACE_EXTENSION BRAMOLET_TRUSTED_CERT LAST_ONLY ".key" OUTPUT_VARIABLE _key)
  if(EXISTS "${_key}")
    file(CHMOD "${_key}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(READ "${BRAMOLET_TRUSTED_CERT}" BRAMOLET_TRUSTED_CERT_PEM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BRAMOLET_TRUSTED_CERT}")
endif()

# A test build signs its own update packages with a key generated here, in
# the build tree: no secret key ever enters the repository.
if(BRAMOLET_UPDATE_TEST_KEY AND NOT BRAMOLET_UPDATE_PUBKEY)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${BRAMOLET_UPDATE_TEST_KEY}" NORMALIZE _key_in_build_tree)
  if(NOT _key_in_build_tree)
    message(FATAL_ERROR "BRAMOLET_UPDATE_TEST_KEY='${BRAMOLET_UPDATE_TEST_KEY}' must lie in the build tree.")
  endif()
  cmake_path(REPLACE_EXTENSION BRAMOLET_UPDATE_TEST_KEY LAST_ONLY ".pub" OUTPUT_VARIABLE BRAMOLET_UPDATE_TEST_PUB)
  if(NOT EXISTS "${BRAMOLET_UPDATE_TEST_KEY}" OR NOT EXISTS "${BRAMOLET_UPDATE_TEST_PUB}")
    find_program(MINISIGN_PROGRAM minisign REQUIRED)
    cmake_path(GET BRAMOLET_UPDATE_TEST_KEY PARENT_PATH _key_dir)
    file(MAKE_DIRECTORY "${_key_dir}")
    execute_process(COMMAND "${MINISIGN_PROGRAM}" -G -f -W -p "${BRAMOLET_UPDATE_TEST_PUB}" -s "${BRAMOLET_UPDATE_TEST_KEY}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET INPUT_FILE /dev/null)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "minisign could not generate ${BRAMOLET_UPDATE_TEST_KEY}")
    endif()
    message(STATUS "Generated the test update key ${BRAMOLET_UPDATE_TEST_KEY}")
  endif()
  find_program(OPENSSL_PROGRAM openssl REQUIRED)
  execute_process(COMMAND "${OPENSSL_PROGRAM}" base64 -A -in "${BRAMOLET_UPDATE_TEST_PUB}"
                  OUTPUT_VARIABLE BRAMOLET_UPDATE_PUBKEY RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "openssl could not encode ${BRAMOLET_UPDATE_TEST_PUB}")
  endif()
endif()

# C++ string literal of any text (raw literal with a delimiter that the text cannot close).
function(bramolet_cxx_literal out text)
  set(${out} "R\"bramolet(${text})bramolet\"" PARENT_SCOPE)
endfunction()
bramolet_cxx_literal(BRAMOLET_TRUSTED_CERT_PEM_LITERAL "${BRAMOLET_TRUSTED_CERT_PEM}")

set(BRAMOLET_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/configuration.hpp.in
               ${BRAMOLET_GENERATED_DIR}/configuration_generee.hpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in ${BRAMOLET_GENERATED_DIR}/version_generee.hpp @ONLY)
message(STATUS "Bramolet ${BRAMOLET_VERSION}: site ${BRAMOLET_SITE_ORIGIN}, identifier ${BRAMOLET_IDENTIFIER}")
