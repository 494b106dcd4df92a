# What `cmake --install` puts under the prefix (Linux builds): the packer, the
# stubs of the win32 and win64 builds, the manual page, bash completion and
# the format description and the example package file. Build those presets first (scripts/package does).
include(GNUInstallDirs)
set(SFXKIT_STUB32 "${PROJECT_SOURCE_DIR}/build/win32/src/stub/sfxstub.exe"
    CACHE FILEPATH "The shipped 32-bit stub to install")
set(SFXKIT_STUB64 "${PROJECT_SOURCE_DIR}/build/win64/src/stub/sfxstub.exe"
    CACHE FILEPATH "The 64-bit twin of the stub to install")

install(TARGETS sfxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SFXKIT_STUB32} DESTINATION ${CMAKE_INSTALL_DATADIR}/sfxkit RENAME sfxstub.exe)
install(FILES ${SFXKIT_STUB64} DESTINATION ${CMAKE_INSTALL_DATADIR}/sfxkit RENAME sfxstub64.exe)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sfxpack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/tools/sfxpack/completion/sfxpack.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sfxpack)
install(FILES ${PROJECT_SOURCE_DIR}/docs/format.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example package file, with the texts and pictures it names.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/package/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
