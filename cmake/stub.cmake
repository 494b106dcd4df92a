# Every subsystem names the sources that go into the stub; the stub compiles
# them itself, with its own settings (src/installer/CMakeLists.txt).
function(sfx_stub_sources)
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    set_property(GLOBAL APPEND PROPERTY SFXKIT_STUB_SOURCES "${source}")
  endforeach()
endfunction()

# Third-party libraries and system import libraries the stub links.
function(sfx_stub_libraries)
  set_property(GLOBAL APPEND PROPERTY SFXKIT_STUB_LIBRARIES ${ARGN})
endfunction()
