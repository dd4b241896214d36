# `make install` / `cmake --install`: the game, its assets, a desktop entry and an icon under
# the prefix; `cpack` packs the same tree into a tarball. The installed game finds its assets
# relative to its own binary (engine/install), so the tree may be moved anywhere.
include(GNUInstallDirs)

# Two components: "server" (ironcog-server and the assets, what the server image installs with
# `cmake --install --component server`) and "game" (the rest); a plain install takes both.
install(TARGETS ironcog-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ironcog/assets COMPONENT server)
if(TARGET ironcog)
  install(TARGETS ironcog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/ironcog.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/dist/ironcog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

set(CPACK_PACKAGE_NAME ironcog)
set(CPACK_PACKAGE_VENDOR "Ironcog")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A 3D tank action game: campaign, deathmatches, dedicated server")
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME ironcog-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
