# `make install` / `cmake --install`: the game, its assets, a desktop entry and an icon under
# the prefix; `cpack` packs the same tree into a tarball. The installed game finds its assets
# relative to its own binary (engine/install), so the tree may be moved anywhere.
include(GNUInstallDirs)

install(TARGETS ironcog ironcog-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ironcog/assets)
install(FILES ${CMAKE_SOURCE_DIR}/dist/ironcog.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/ironcog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ironcog)
set(CPACK_PACKAGE_VENDOR "Ironcog")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A 3D tank action game: campaign, deathmatches, dedicated server")
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME ironcog-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
