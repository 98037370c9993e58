# Debian packages of the three programs (scripts/knockoff.sh package runs cpack):
#   knockoff            the game: /usr/bin/knockoff, its content and sounds under /usr/share/knockoff
#                       (the game finds them relative to its own prefix), a desktop entry, an icon
#   knockoff-server     the room server and its systemd unit, run as its own system user
#   knockoff-collector  the local endpoint for the game's analytics uploads
# Dependencies come from the shared libraries the programs link (dpkg-shlibdeps).

install(TARGETS knockoff RUNTIME DESTINATION games COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION share/knockoff/content COMPONENT game)
install(DIRECTORY ${KNOCKOFF_TRACKS_DIR}/ DESTINATION share/knockoff/audio COMPONENT game FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/knockoff.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/knockoff.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT game)

install(TARGETS knockoff-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/server/knockoff-server.service DESTINATION /lib/systemd/system
        COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/server/default DESTINATION /etc/default RENAME knockoff-server
        COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/knockoff-server COMPONENT server)

install(TARGETS knockoff-collector RUNTIME DESTINATION bin COMPONENT collector)

foreach(component game server collector)
  set(package ${component})
  if(component STREQUAL game)
    set(package knockoff)
  else()
    set(package knockoff-${component})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()
# Debian keeps changelogs and manual pages compressed, without a timestamp in the gzip header.
set(knockoff_gzipped)
foreach(file changelog man/knockoff.6 man/knockoff-server.1 man/knockoff-collector.1)
  set(out ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  if(file STREQUAL changelog)
    set(out ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${file} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${file})
  list(APPEND knockoff_gzipped ${out})
endforeach()
add_custom_target(knockoff_package_files ALL DEPENDS ${knockoff_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/knockoff.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/knockoff-server.1.gz DESTINATION share/man/man1 COMPONENT server)
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/knockoff-collector.1.gz DESTINATION share/man/man1 COMPONENT collector)

# cpack packs what is built; scripts/knockoff.sh package builds only the programs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME knockoff)
set(CPACK_PACKAGE_VENDOR "Knockoff")
set(CPACK_PACKAGE_CONTACT "Knockoff developers <developers@knockoff.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server collector)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://knockoff.example/")

set(CPACK_DEBIAN_GAME_PACKAGE_NAME knockoff)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_COMPONENT_GAME_DESCRIPTION "2D multiplayer ragdoll physics game
Every player drags their own ragdoll figure with the mouse; hazards and other
figures knock limbs off, and a figure with no limbs left is out. PvP ball
matches, battle royale, fighting and practice, against people or bots, on an
embedded room server or a knockoff-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME knockoff-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${CMAKE_SOURCE_DIR}/packaging/server/postinst;${CMAKE_SOURCE_DIR}/packaging/server/prerm;${CMAKE_SOURCE_DIR}/packaging/server/postrm;${CMAKE_SOURCE_DIR}/packaging/server/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "room server of the Knockoff game
The realtime room service the Knockoff game plays its matches on, as a
systemd service running as its own unprivileged user. Prometheus metrics,
health and readiness on loopback; a stop drains the node, letting the
matches in play finish. Several nodes can share one Redis room directory.")

set(CPACK_DEBIAN_COLLECTOR_PACKAGE_NAME knockoff-collector)
set(CPACK_DEBIAN_COLLECTOR_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_COLLECTOR_DESCRIPTION "local endpoint for the Knockoff game's analytics uploads
Takes the product-analytics batches the Knockoff game uploads over HTTP and
writes their events as JSON lines, answering as an analytics service would
(with failures and delays on request), for developers watching the events.")

include(CPack)
