# Every subsystem names the sources that go into the stub; the stub compiles
# them itself, with its own settings (src/stub/CMakeLists.txt).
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

# Sources on the start-up path (digest, field scan) are built for speed even
# in the size-optimised stub; 32-bit x86 builds may use SSE2, which every
# Windows still supported requires.
function(sfx_start_up_speed)
  set(options -O2)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")
    list(APPEND options -msse2)
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
