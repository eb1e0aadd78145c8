# What a sysop installs beside the programs, and how it is packed. The manual
# pages (man/) get the project's version and are gzipped; the README, the
# pictures, the copyright, the changelog and the examples go to the package's
# documentation directory. CPack packs the installed tree: two Debian
# packages, the programs and the door kit (cmake --build DIR --target
# package, or cpack -G DEB in DIR) and, for other distributions, one tarball
# of both (cpack -G TGZ in DIR).
include(GNUInstallDirs)

set(KIVA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lastcallers)
# Installed directories are 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Gzipped as Debian keeps documentation: best compression, and no name or
# time stamp in the header, so the same source packs to the same bytes.
function(kiva_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

# The changelog is written by hand; its newest entry must be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog KIVA_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "^lastcallers \\(([^)]+)\\)" KIVA_CHANGELOG_MATCH "${KIVA_CHANGELOG_TOP}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog starts with version '${CMAKE_MATCH_1}', the project "
                      "is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at its top")
endif()
# The manual pages' date is the newest entry's, as ISO 8601: the same
# source always makes the same pages.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog KIVA_CHANGELOG_TRAILER
     REGEX "^ -- .*  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " KIVA_DATE_MATCH
       "${KIVA_CHANGELOG_TRAILER}")
set(KIVA_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND KIVA_MONTHS "${CMAKE_MATCH_2}" KIVA_MONTH)
if(KIVA_MONTH LESS 0)
  message(FATAL_ERROR "debian/changelog: no date in its newest entry's trailer line")
endif()
math(EXPR KIVA_MONTH "${KIVA_MONTH} + 1")
string(LENGTH "${CMAKE_MATCH_1}" KIVA_DAY_LENGTH)
set(KIVA_DAY ${CMAKE_MATCH_1})
if(KIVA_DAY_LENGTH EQUAL 1)
  set(KIVA_DAY 0${KIVA_DAY})
endif()
if(KIVA_MONTH LESS 10)
  set(KIVA_MONTH 0${KIVA_MONTH})
endif()
set(KIVA_MAN_DATE ${CMAKE_MATCH_3}-${KIVA_MONTH}-${KIVA_DAY})
kiva_gzip(${CMAKE_SOURCE_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# The manual pages: one per program a sysop runs.
set(KIVA_MAN_PAGES lastcallers.1 lastcallers-monitor.1 lastcallers-sample-bbs.1)
set(KIVA_MAN_BUILT)
foreach(page ${KIVA_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  kiva_gzip(${CMAKE_BINARY_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}.gz)
  list(APPEND KIVA_MAN_BUILT ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)

add_custom_target(package_documentation ALL DEPENDS ${KIVA_MAN_BUILT}
                                                    ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(FILES ${KIVA_MAN_BUILT} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${KIVA_DOC_DIR})
# The README's pictures, where its links find them.
install(FILES docs/bulletin-caller.png docs/bulletin-sysop.png DESTINATION ${KIVA_DOC_DIR}/docs)
install(FILES packaging/examples/LAST.CTL DESTINATION ${KIVA_DOC_DIR}/examples)
# The launch scripts: the general one, and those for BBSs that start a door
# with arguments of their own.
install(PROGRAMS packaging/examples/lastcallers-door packaging/examples/lastcallers-magicka
                 packaging/examples/lastcallers-talisman
        DESTINATION ${KIVA_DOC_DIR}/examples)

# The manual pages read cleanly (man --warnings), have their sections, and
# name every environment variable the programs read.
add_test(NAME ManPages.CleanAndComplete
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/man_pages_check.sh
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/man)

# The kit's package carries the copyright and the changelog in its own
# documentation directory, as every Debian package does.
install(FILES debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lastcallers-dev COMPONENT Development)
# And what the README points a door author to: the API's list, and the
# example doors with the CMake file that builds them against the kit.
install(FILES docs/api.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lastcallers-dev
        COMPONENT Development)
file(GLOB KIVA_EXAMPLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.cpp)
install(FILES ${KIVA_EXAMPLE_SOURCES} examples/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lastcallers-dev/examples
        COMPONENT Development)

# The packages: one Debian package per install component, lastcallers (the
# component Runtime: the programs, their manual pages and documentation)
# and lastcallers-dev (Development: the door kit, see kit.cmake).
set(KIVA_PACKAGE_MAINTAINER "Vorel Last Callers maintainers <lastcallers@example.org>"
    CACHE STRING "The Debian package's maintainer")
set(CPACK_PACKAGE_NAME lastcallers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vorel Last Callers authors")
set(CPACK_PACKAGE_CONTACT ${KIVA_PACKAGE_MAINTAINER})
# Each package's description: its summary line, then the long description
# wrapped as dpkg shows it ("." is an empty line). cpack_options.cmake keeps
# CPack from putting one summary before both.
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
       "last-callers bulletin door for bulletin-board systems\n"
       "A BBS starts lastcallers for one caller on one line. The caller sees\n"
       "the eight most recent callers of the BBS as a full-screen ANSI, AVATAR\n"
       "or plain-text display, while the sysop watches the same screen with a\n"
       "status line and hot keys to step in. The door charges the caller's\n"
       "time, watches the carrier and the caller's inactivity, and hands the\n"
       "caller back to the BBS with the drop file written back.\n"
       ".\n"
       "It works with BBSs of the RA family, any BBS that writes a DORINFO drop\n"
       "file, and BBSs that hand a door its caller with DOOR32.SYS and a\n"
       "socket; callers on serial lines, telnet or standard I/O, in code page\n"
       "437 or UTF-8 terminals.\n"
       ".\n"
       "Also in the package: lastcallers-monitor, which attaches a sysop's\n"
       "terminal to a running door, and lastcallers-sample-bbs, which writes a\n"
       "small BBS to try the door on.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
       "door kit for writing BBS doors in C++ (static library and headers)\n"
       "The Kiva door kit, on which the lastcallers bulletin is built, for door\n"
       "authors: a door written against it runs under BBSs of the RA family,\n"
       "DORINFO, DOOR.SYS and DOOR32.SYS hosts, for callers on serial lines,\n"
       "telnet sockets or standard I/O, with the sysop's screen, status line,\n"
       "hot keys and chat, the caller's clock, and the drop file written back.\n"
       ".\n"
       "This package holds the static library libkiva.a, the public headers\n"
       "in /usr/include/kiva, a pkg-config file (kiva) and a CMake package\n"
       "(find_package(Kiva), target Kiva::kiva).")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lastcallers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME lastcallers-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KIVA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs' dependencies are what they link, as dpkg-shlibdeps finds
# them. The kit is a static library: a door links ncursesw with it (kiva.pc
# asks for it through pkg-config --static, and the CMake package finds it
# through pkg-config), and SQLite with it, so the -dev needs their
# development files and pkg-config.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# libsqlite3 is loaded at run time, for a host's record that is an SQLite
# database, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsqlite3-0")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libinih-dev, libncurses-dev, libsqlite3-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The tarball: everything (both components) under one directory named after
# the package, unpacked as it is under /opt/lastcallers (see
# cpack_options.cmake).
set(CPACK_KIVA_ARCH ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_options.cmake)
include(CPack)
