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

# libjpeg and giflib decode the cover picture (PNG is decoded on zlib):
# Debian's packages natively, our static builds for MinGW.
if(WIN32)
  function(sfx_import_static_library target library header)
    string(TOUPPER "${target}" variable)
    find_library(${variable}_LIBRARY NAMES ${library} REQUIRED)
    find_path(${variable}_INCLUDE NAMES ${header} REQUIRED)
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${variable}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${${variable}_INCLUDE}" INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()
  sfx_import_static_library(sfx_jpeg libjpeg.a jpeglib.h)
  sfx_import_static_library(sfx_gif libgif.a gif_lib.h)
else()
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  add_library(sfx_jpeg INTERFACE)
  target_link_libraries(sfx_jpeg INTERFACE JPEG::JPEG)
  add_library(sfx_gif INTERFACE)
  target_link_libraries(sfx_gif INTERFACE GIF::GIF)
endif()
