# Install rules and the Debian package (cpack -G DEB), kept in one place so that the
# folders' own CMakeLists.txt stay about building. Installed layout:
#   bin/                        the programs and the suite's tools
#   lib/zelvo/                  the suite's libraries (linked or bound by name), found first
#                               through the programs' RUNPATH and the binding's own lookup
#   share/zelvo/                read-only defaults: Language/, Config/zelvo.ini,
#                               playback.string.ini, config/RemoteBackup.ini (an example)
#   share/applications, share/icons/hicolor, share/man/man1, share/bash-completion
#   lib/systemd/system          kronvel-client.service and the backup units (ostrel/cli)
#   lib/sysusers.d/zelvo.conf   the backup units' system user (the postinst makes it with
#                               adduser; systems that make users from sysusers.d agree)
# Every file named here must exist: each is a dependency of the build's
# zelvo_package_files target, so a missing one fails the build, not only the install.
# A program decides that it is installed when its folder is <prefix>/bin with
# <prefix>/share/zelvo beside it (common/src/paths.cpp), so the build tree keeps the
# program-folder rules.
include(GNUInstallDirs)

# Must match zelvo::PrivateLibraryFolder() (<exe folder>/../lib/zelvo).
set(ZELVO_PRIVATE_LIBDIR lib/zelvo)
set(ZELVO_DATADIR ${CMAKE_INSTALL_DATADIR}/zelvo)
set(ZELVO_UNITDIR lib/systemd/system)
set(ZELVO_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/zelvo)
set(zelvo_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The installed commands, each with its man page packaging/man/NAME.1. Targets that this
# configuration does not build (ZELVO_GUI=OFF) are left out.
set(zelvo_commands Ostrel ostrel-backup Harbex Pixmute Kronvel.Client zelvo-msg zelvo-servers
                   dvrsim findora kronvel-timeserver)
set(zelvo_libraries "")
foreach(library Stolvar Kesh Scribo Vantel Farsk)
  if(TARGET ${library})
    list(APPEND zelvo_libraries ${library})
  endif()
endforeach()

set(zelvo_executables "")
foreach(name IN LISTS zelvo_commands)
  if(TARGET ${name})
    list(APPEND zelvo_executables ${name})
  endif()
endforeach()

set_target_properties(${zelvo_executables} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${ZELVO_PRIVATE_LIBDIR}")
set_target_properties(${zelvo_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${zelvo_executables} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${zelvo_libraries}
  LIBRARY DESTINATION ${ZELVO_PRIVATE_LIBDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Source files that the install takes as they are; listed as dependencies below.
set(zelvo_installed_sources "")

install(DIRECTORY ${zelvo_packaging}/share/zelvo/ DESTINATION ${ZELVO_DATADIR})
foreach(completion ostrel-backup zelvo-msg zelvo-servers)
  list(APPEND zelvo_installed_sources ${zelvo_packaging}/completions/${completion})
  install(FILES ${zelvo_packaging}/completions/${completion}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# Documentation: the README of the whole and of each folder, by folder name.
install(FILES README.md DESTINATION ${ZELVO_DOCDIR})
foreach(folder ostrel/ui ostrel/cli harbex pixmute kronvel common suite/stolvar suite/dvrsim
               suite/kesh suite/scribo suite/vantel suite/farsk suite/timeserver suite/findora)
  string(REPLACE "/" "-" doc ${folder})
  list(APPEND zelvo_installed_sources ${PROJECT_SOURCE_DIR}/${folder}/README.md)
  install(FILES ${folder}/README.md DESTINATION ${ZELVO_DOCDIR} RENAME README.${doc}.md)
endforeach()
install(FILES ${zelvo_packaging}/debian/copyright DESTINATION ${ZELVO_DOCDIR})

# Debian wants the changelog and man pages compressed, without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(zelvo_generated ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${zelvo_generated}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}
  COMMAND ${GZIP_PROGRAM} -9nc ${zelvo_packaging}/debian/changelog > ${zelvo_generated}/changelog.gz
  DEPENDS ${zelvo_packaging}/debian/changelog VERBATIM)
set(zelvo_package_files ${zelvo_generated}/changelog.gz)
install(FILES ${zelvo_generated}/changelog.gz DESTINATION ${ZELVO_DOCDIR})

# Man pages, written by hand (packaging/man/NAME.1), of the commands this configuration
# builds.
foreach(name IN LISTS zelvo_commands)
  if(NOT TARGET ${name})
    continue()
  endif()
  set(source ${zelvo_packaging}/man/${name}.1)
  set(page ${zelvo_generated}/man/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}/man
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${page}
    DEPENDS ${source} VERBATIM)
  list(APPEND zelvo_package_files ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Desktop entries and icons of the four window programs: the SVG and PNGs rendered
# from it at the theme's usual sizes.
set(zelvo_desktop
  "Ostrel|ostrel/ui/resources/icons/128.svg|zelvo-ostrel"
  "Harbex|harbex/resources/128.svg|zelvo-harbex"
  "Pixmute|pixmute/resources/128.svg|zelvo-pixmute"
  "Kronvel.Client|kronvel/resources/128.svg|zelvo-kronvel"
)
if(TARGET Qt6::Svg AND TARGET Qt6::Gui)
  add_executable(zelvo-svg-to-png ${zelvo_packaging}/tools/svg_to_png.cpp)
  target_link_libraries(zelvo-svg-to-png PRIVATE Qt6::Gui Qt6::Svg)
  zelvo_warnings(zelvo-svg-to-png)
endif()
foreach(entry IN LISTS zelvo_desktop)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 1 svg)
  list(GET fields 2 icon)
  if(NOT TARGET ${program} OR NOT TARGET zelvo-svg-to-png)
    continue()
  endif()
  install(FILES ${zelvo_packaging}/applications/${icon}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${icon}.svg)
  foreach(size 16 32 48 64 128 256)
    set(png ${zelvo_generated}/icons/${size}/${icon}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}/icons/${size}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:zelvo-svg-to-png> ${PROJECT_SOURCE_DIR}/${svg} ${size} ${png}
      DEPENDS zelvo-svg-to-png ${PROJECT_SOURCE_DIR}/${svg} VERBATIM)
    list(APPEND zelvo_package_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()

# Service units, with ExecStart at the installed programs. The prefix is that of the
# install (cmake --install --prefix, or /usr for the package), so the units are made
# when installing.
set(zelvo_units
  ${PROJECT_SOURCE_DIR}/kronvel/kronvel-client.service
  ${PROJECT_SOURCE_DIR}/ostrel/cli/ostrel-backup@.service
  ${PROJECT_SOURCE_DIR}/ostrel/cli/ostrel-backup@.timer
  ${PROJECT_SOURCE_DIR}/ostrel/cli/ostrel-backup-failure@.service)
# The examples of the backup units: the jobs file (copied to /etc/zelvo/ostrel-backup/ by
# hand) and a failure hook for ostrel-backup-failure@.service.
foreach(example nightly.jobs.example backup-alert.example)
  list(APPEND zelvo_installed_sources ${PROJECT_SOURCE_DIR}/ostrel/cli/${example})
  install(FILES ${PROJECT_SOURCE_DIR}/ostrel/cli/${example} DESTINATION ${ZELVO_DOCDIR}/examples)
endforeach()
# The system user that the backup units run as.
list(APPEND zelvo_installed_sources ${zelvo_packaging}/sysusers/zelvo.conf ${zelvo_units})
install(FILES ${zelvo_packaging}/sysusers/zelvo.conf DESTINATION lib/sysusers.d)
foreach(unit IN LISTS zelvo_units)
  get_filename_component(unit_name ${unit} NAME)
  install(CODE "
    set(ZELVO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${unit}\" \"${zelvo_generated}/units/${unit_name}\" @ONLY)")
  install(FILES ${zelvo_generated}/units/${unit_name} DESTINATION ${ZELVO_UNITDIR})
endforeach()

# Everything generated above is made by a normal build, which also fails when a file
# that the install takes is missing.
foreach(desktop IN LISTS zelvo_desktop)
  string(REPLACE "|" ";" fields "${desktop}")
  list(GET fields 2 icon)
  list(APPEND zelvo_installed_sources ${zelvo_packaging}/applications/${icon}.desktop)
endforeach()
list(APPEND zelvo_installed_sources ${zelvo_packaging}/debian/copyright
  ${zelvo_packaging}/debian/postinst ${zelvo_packaging}/debian/prerm
  ${zelvo_packaging}/debian/postrm)
add_custom_target(zelvo_package_files ALL DEPENDS ${zelvo_package_files} ${zelvo_installed_sources})

# cpack -G DEB (from the build folder): one package "zelvo" whose dependencies come
# from dpkg-shlibdeps over every program and library.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelvo")
set(CPACK_PACKAGE_CONTACT "Zelvo developers <zelvo-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client utilities of the Zelvo DVR suite")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Ostrel backs up recordings of a DVR into AVI files (ostrel-backup does the
same without a window), Harbex exports them to a local drive, Pixmute
blurs regions of a captured image and Kronvel.Client keeps the clock in
step with the suite's time server. Working stand-ins for the rest of the
suite come with them: the DVR record store (zelvo-servers), a DVR simulator
(dvrsim), the time server and the suite's libraries.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as Qt plugins, so the library scan cannot see them: the SVG icon engine and
# image format (the windows' icons).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# The maintainer scripts make and remove the backup service's user (init-system-helpers,
# whose deb-systemd-helper handles the units' links, is essential).
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adduser")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Our own maintainer scripts (packaging/debian) also stand for CPack's ldconfig calls,
# which a private library folder does not need.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zelvo_packaging}/debian/postinst
  ${zelvo_packaging}/debian/prerm ${zelvo_packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
