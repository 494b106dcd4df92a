# zlib: Debian's packages. minizip: one source for every build, the one in
# Debian's zlib source package that scripts/build-mingw-deps keeps: for MinGW
# its static builds, found through the toolchain's root path; natively built
# here from the same files, so packer and installer read archives alike
# (Debian's separate minizip 1.1 package reads ZIP64 sizes otherwise).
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
  include(${CMAKE_CURRENT_LIST_DIR}/deps_root.cmake)
  file(GLOB SFXKIT_MINIZIP_SOURCE_DIR "${SFXKIT_DEPS_ROOT}/src/zlib/*/contrib/minizip")
  if(NOT SFXKIT_MINIZIP_SOURCE_DIR)
    message(FATAL_ERROR "minizip's source (Debian's zlib source package) is missing under ${SFXKIT_DEPS_ROOT}/src: "
                        "scripts/setup (or scripts/build-mingw-deps) fetches it")
  endif()
  list(GET SFXKIT_MINIZIP_SOURCE_DIR 0 SFXKIT_MINIZIP_SOURCE_DIR)
  add_library(sfx_minizip STATIC ${SFXKIT_MINIZIP_SOURCE_DIR}/unzip.c ${SFXKIT_MINIZIP_SOURCE_DIR}/zip.c
                                 ${SFXKIT_MINIZIP_SOURCE_DIR}/ioapi.c)
  target_include_directories(sfx_minizip SYSTEM PUBLIC ${SFXKIT_MINIZIP_SOURCE_DIR})
  set_target_properties(sfx_minizip PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(sfx_minizip PRIVATE -w)
  target_link_libraries(sfx_minizip PUBLIC ZLIB::ZLIB)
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
