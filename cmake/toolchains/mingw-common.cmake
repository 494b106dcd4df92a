# Cross-compiling for Windows with MinGW-w64 (posix thread model). The
# including file sets CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Static libraries built by scripts/build-mingw-deps.
include(${CMAKE_CURRENT_LIST_DIR}/../deps_root.cmake)
set(SFXKIT_DEPS_PREFIX "${SFXKIT_DEPS_ROOT}/${_triple}" CACHE PATH "MinGW dependency prefix")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${SFXKIT_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
