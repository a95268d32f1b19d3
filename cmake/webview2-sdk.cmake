# The Windows web view's SDK: the NuGet package Microsoft.Web.WebView2 at one
# pinned version, restored by the .NET client into the build tree at
# configure time. Nothing of it lives in the repository.
#   bramolet_webview2_sdk: its headers (as system headers, with the few
#     declarations mingw-w64 lacks), for the files that talk to the engine
#   BRAMOLET_WEBVIEW2_LOADER: the loader DLL that ships beside the program

set(BRAMOLET_WEBVIEW2_VERSION 1.0.2903.40)
set(BRAMOLET_NUGET_PACKAGES "${CMAKE_BINARY_DIR}/nuget" CACHE PATH
    "Where the NuGet packages are restored (another Windows tree's folder may be shared)")
set(_sdk "${BRAMOLET_NUGET_PACKAGES}/microsoft.web.webview2/${BRAMOLET_WEBVIEW2_VERSION}")

if(NOT EXISTS "${_sdk}/build/native/include/WebView2.h")
  find_program(BRAMOLET_DOTNET dotnet)
  if(NOT BRAMOLET_DOTNET)
    message(FATAL_ERROR "The Windows build restores the web view's SDK with the .NET client (dotnet), "
                        "which is not on PATH")
  endif()
  set(_project "${CMAKE_BINARY_DIR}/webview2-sdk")
  configure_file("${CMAKE_SOURCE_DIR}/tools/webview2-sdk/webview2-sdk.csproj.in" "${_project}/webview2-sdk.csproj" @ONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${BRAMOLET_WEBVIEW2_VERSION} into ${BRAMOLET_NUGET_PACKAGES}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
                          DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
                          "${BRAMOLET_DOTNET}" restore "${_project}/webview2-sdk.csproj"
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_sdk}/build/native/include/WebView2.h")
    message(FATAL_ERROR "The web view's SDK could not be restored:\n${_out}")
  endif()
endif()

add_library(bramolet_webview2_sdk INTERFACE)
target_include_directories(bramolet_webview2_sdk SYSTEM INTERFACE "${CMAKE_SOURCE_DIR}/src/platform/win32/sdk-compat"
                                                                  "${_sdk}/build/native/include")
set(BRAMOLET_WEBVIEW2_LOADER "${_sdk}/runtimes/win-x64/native/WebView2Loader.dll")
