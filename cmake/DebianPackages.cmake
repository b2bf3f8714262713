# The Debian packages, made by CPack's DEB generator from what cmake
# --install puts in place, for the architecture that this build makes
# programs for (a cross-build's too):
#   tarnwick-serve  the server, the ASPI library, the service unit, its manual page
#   tarnwick        the window, its desktop entry and icon, its manual page;
#                   it loads the ASPI library that tarnwick-serve installs
#                   beside the programs, so it depends on tarnwick-serve
# cmake --build --preset default --target deb puts them in build/<preset>/package/.
# Expects TARNWICK_PRODUCT_VERSION, the programs' own version.

# The Debian name of the architecture that this build compiles for: the
# toolchain's multiarch triplet through dpkg-architecture, else this
# machine's own when not cross-building. A toolchain file may set it.
set(TARNWICK_DEB_ARCHITECTURE "" CACHE STRING
    "Debian architecture of the packages (empty: from the compiler's target)")
if(NOT TARNWICK_DEB_ARCHITECTURE)
  find_program(TARNWICK_DPKG_ARCHITECTURE dpkg-architecture)
  find_program(TARNWICK_DPKG dpkg)
  set(deb_architecture "")
  if(TARNWICK_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(
      COMMAND ${TARNWICK_DPKG_ARCHITECTURE} --host-type ${CMAKE_LIBRARY_ARCHITECTURE}
              --query DEB_HOST_ARCH
      OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  if(NOT deb_architecture AND NOT CMAKE_CROSSCOMPILING AND TARNWICK_DPKG)
    execute_process(COMMAND ${TARNWICK_DPKG} --print-architecture
                    OUTPUT_VARIABLE deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT deb_architecture)
    message(STATUS "Debian packages: architecture unknown (set TARNWICK_DEB_ARCHITECTURE); "
                   "no deb target")
    return()
  endif()
  set(TARNWICK_DEB_ARCHITECTURE ${deb_architecture} CACHE STRING
      "Debian architecture of the packages (empty: from the compiler's target)" FORCE)
endif()

set(TARNWICK_DEB_MAINTAINER "Tarnwick developers <developers@tarnwick.invalid>" CACHE STRING
    "Maintainer field of the Debian packages: name <address>")
set(TARNWICK_DEB_REVISION 1 CACHE STRING "Debian revision of the packages")
set(deb_version ${TARNWICK_PRODUCT_VERSION}-${TARNWICK_DEB_REVISION})

# Each package's copyright file, in Debian's machine-readable format, and
# its changelog, both made from the repository's files here.
set(deb_dir ${CMAKE_BINARY_DIR}/debian)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" licence_start)
if(NOT copyright_holders OR licence_start LESS 0)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line or no MIT permission text")
endif()
string(SUBSTRING "${licence}" ${licence_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
# In a field's text every line starts with a space, an empty one is " .".
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${deb_dir}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Tarnwick\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holders}\n"
     "License: Expat\n"
     " ${licence_text}\n")
# The date honours SOURCE_DATE_EPOCH, for packages that build the same twice.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${deb_dir}/changelog.Debian
     "tarnwick (${deb_version}) unstable; urgency=medium\n"
     "\n"
     "  * Tarnwick ${TARNWICK_PRODUCT_VERSION}, packaged from its own build.\n"
     "\n"
     " -- ${TARNWICK_DEB_MAINTAINER}  ${changelog_date}\n")
find_program(TARNWICK_GZIP gzip REQUIRED)
execute_process(COMMAND ${TARNWICK_GZIP} -9nf ${deb_dir}/changelog.Debian
                COMMAND_ERROR_IS_FATAL ANY)
# Lintian's overrides say why each tag left does not apply.
foreach(package tarnwick-serve tarnwick)
  install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${package}-deb EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/res/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${package}-deb EXCLUDE_FROM_ALL)
endforeach()

# Each package gathers two components: what cmake --install puts in place
# for it, and the files that only a package holds (copyright, changelog,
# the compressed manual page), left out of a plain cmake --install.
include(CPackComponent)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_VERSION ${TARNWICK_PRODUCT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARNWICK_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL serve tarnwick-serve-deb)
cpack_add_component_group(serve)
cpack_add_component(serve GROUP serve)
cpack_add_component(tarnwick-serve-deb GROUP serve)
if(TARGET tarnwick)
  list(APPEND CPACK_COMPONENTS_ALL window tarnwick-deb)
  cpack_add_component_group(window)
  cpack_add_component(window GROUP window)
  cpack_add_component(tarnwick-deb GROUP window)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNWICK_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE tarnwick)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SERVE_PACKAGE_NAME tarnwick-serve)
set(CPACK_DEBIAN_SERVE_PACKAGE_SECTION net)
# The first line is the synopsis; CPack indents the rest.
set(CPACK_DEBIAN_SERVE_DESCRIPTION
    "disc server for a GameCube network loader, without a window
The console's network loader reads disc data over UDP instead of from its
own drive; tarnwick-serve answers every read from a disc source here: a
Nintendo 64 rom inside the emulator disc image (n64emu.gcm, not included),
a plain disc image file, or the disc in an optical drive.

This package holds the command-line server for a terminal, a script or a
small board by the TV, and a systemd unit that runs it as a service. The
window is in the package tarnwick.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION net)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "tarnwick-serve (= ${deb_version})")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "disc server for a GameCube network loader, in a window
The console's network loader reads disc data over UDP instead of from its
own drive; Tarnwick answers every read from a disc source on the PC: a
Nintendo 64 rom inside the emulator disc image (n64emu.gcm, not included),
a plain disc image file, or the disc in an optical drive.

This package holds the window, over Qt 6, with its desktop entry and icon.")

include(CPack)

# The packages from this build; CPack builds nothing itself. dpkg-shlibdeps
# looks for the libraries of the packages' architecture.
add_custom_target(deb
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${TARNWICK_DEB_ARCHITECTURE}
          ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Debian packages for ${TARNWICK_DEB_ARCHITECTURE} in ${CPACK_PACKAGE_DIRECTORY}"
  VERBATIM)
add_dependencies(deb programs)
