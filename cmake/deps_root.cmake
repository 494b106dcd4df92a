# Where scripts/build-mingw-deps keeps its MinGW builds and Debian's sources
# (SFXKIT_DEPS_ROOT): the toolchain files and the native build look alike.
if(DEFINED ENV{SFXKIT_DEPS_DIR})
  set(SFXKIT_DEPS_ROOT "$ENV{SFXKIT_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(SFXKIT_DEPS_ROOT "$ENV{XDG_CACHE_HOME}/sfxkit/mingw-deps")
else()
  set(SFXKIT_DEPS_ROOT "$ENV{HOME}/.cache/sfxkit/mingw-deps")
endif()
