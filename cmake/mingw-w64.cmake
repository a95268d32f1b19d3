# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The "-posix"
# compilers: the default "-win32" ones have no std::thread nor std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRAMOLET_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRAMOLET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAMOLET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAMOLET_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRAMOLET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: wine finds none of the compiler's own DLLs, and a
# program missing one ends silently with status 53.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
