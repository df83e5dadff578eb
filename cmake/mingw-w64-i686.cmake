# Cross-builds the Windows programs (i686, so they run on 32- and 64-bit Windows) with Debian's
# MinGW-w64. The posix thread model gives the standard library its threads; everything is linked
# statically, so the programs need no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(WRENSET_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${WRENSET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WRENSET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WRENSET_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WRENSET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Header-only libraries of the host serve the Windows build (see CMakeLists.txt).
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json)
