# zlib and minizip: Debian packages natively, our own static builds for MinGW
# (scripts/build-mingw-deps), found through the toolchain's root path.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  find_library(SFXKIT_MINIZIP_LIBRARY NAMES libminizip.a REQUIRED)
  find_path(SFXKIT_MINIZIP_INCLUDE NAMES minizip/unzip.h REQUIRED)
  add_library(sfx_minizip STATIC IMPORTED GLOBAL)
  set_target_properties(sfx_minizip PROPERTIES IMPORTED_LOCATION "${SFXKIT_MINIZIP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SFXKIT_MINIZIP_INCLUDE}/minizip"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
else()
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(sfx_minizip INTERFACE)
  target_link_libraries(sfx_minizip INTERFACE PkgConfig::MINIZIP ZLIB::ZLIB)
endif()
