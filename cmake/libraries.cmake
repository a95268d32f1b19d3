# The libraries the program links, one target each, whatever the platform:
# Debian's packages on Linux, static builds of Debian's sources for Windows
# (tools/windows-deps, run once into the build tree).
#   bramolet_lib_sodium, bramolet_lib_zip, bramolet_lib_idn2, nlohmann_json::nlohmann_json

if(NOT WIN32)
  find_package(nlohmann_json 3 REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
  pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET GLOBAL libidn2)
  foreach(lib sodium zip idn2)
    add_library(bramolet_lib_${lib} INTERFACE)
  endforeach()
  target_link_libraries(bramolet_lib_sodium INTERFACE PkgConfig::SODIUM)
  target_link_libraries(bramolet_lib_zip INTERFACE PkgConfig::LIBZIP)
  target_link_libraries(bramolet_lib_idn2 INTERFACE PkgConfig::IDN2)
  return()
endif()

set(BRAMOLET_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where the Windows builds of the libraries go")
message(STATUS "Libraries for Windows in ${BRAMOLET_WINDOWS_DEPS} (built once, a few minutes)")
execute_process(COMMAND "${CMAKE_SOURCE_DIR}/tools/windows-deps" "${BRAMOLET_WINDOWS_DEPS}" "${CMAKE_TOOLCHAIN_FILE}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "tools/windows-deps could not build the libraries for Windows")
endif()

# A static library of the deps folder; `definition` tells its header that it is not a DLL.
function(bramolet_windows_lib name file definition)
  add_library(bramolet_lib_${name} INTERFACE)
  target_include_directories(bramolet_lib_${name} SYSTEM INTERFACE "${BRAMOLET_WINDOWS_DEPS}/include")
  target_link_libraries(bramolet_lib_${name} INTERFACE "${BRAMOLET_WINDOWS_DEPS}/lib/${file}" ${ARGN})
  target_compile_definitions(bramolet_lib_${name} INTERFACE ${definition})
endfunction()
bramolet_windows_lib(sodium libsodium.a SODIUM_STATIC)
bramolet_windows_lib(zip libzip.a ZIP_STATIC /usr/x86_64-w64-mingw32/lib/libz.a)
bramolet_windows_lib(idn2 libidn2.a IDN2_STATIC)

# nlohmann-json is headers only: its folder alone, not the whole of
# /usr/include, whose Linux headers would shadow the cross compiler's.
set(_json_root "${CMAKE_BINARY_DIR}/nlohmann-json")
file(MAKE_DIRECTORY "${_json_root}")
file(CREATE_LINK /usr/include/nlohmann "${_json_root}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_json_root}")
