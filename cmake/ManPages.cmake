# Manual pages, made at build time from each program's own --help and
# --version by help2man (Debian's help2man package), so that they never
# fall behind the programs; installed into share/man/man1. A cross-build
# runs its programs through its emulator (qemu-user for arm64); the Windows
# build makes none.
include(GNUInstallDirs)

set(TARNWICK_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TARNWICK_MAN_PAGES OFF)
if(NOT CMAKE_CROSSCOMPILING OR (NOT WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR))
  find_program(TARNWICK_HELP2MAN help2man)
  if(TARNWICK_HELP2MAN)
    set(TARNWICK_MAN_PAGES ON)
  else()
    message(WARNING "help2man not found: the manual pages are not built "
                    "(scripts/install-deps.sh installs it)")
  endif()
endif()

# tarnwick_man_page(TARGET NAME_LINE EXTRA_SECTIONS PACKAGE_COMPONENT):
# TARGET.1 from the program TARGET, NAME_LINE its one-line description in the
# NAME section, EXTRA_SECTIONS a help2man include file with the sections that
# --help does not hold (FILES, SEE ALSO, ...). PACKAGE_COMPONENT is the
# Debian package's install component, which gets the page compressed as
# Debian asks (TARGET.1.gz) in place of the plain one.
function(tarnwick_man_page target name_line extra_sections package_component)
  if(NOT TARNWICK_MAN_PAGES)
    return()
  endif()
  set(page ${TARNWICK_MAN_DIR}/${target}.1)
  set(program $<TARGET_FILE:${target}>)
  if(CMAKE_CROSSCOMPILING)
    # help2man runs what it is given: a script of the program's name that
    # runs it through the emulator.
    set(program ${CMAKE_BINARY_DIR}/man-run/${target})
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    file(GENERATE OUTPUT ${program} CONTENT
         "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  endif()
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_MAN_DIR}
    COMMAND ${TARNWICK_HELP2MAN} --no-info --section=1 --name=${name_line}
            --include=${extra_sections} --output=${page} ${program}
    COMMAND gzip -9nkf ${page}
    BYPRODUCTS ${page}.gz
    DEPENDS ${target} ${extra_sections}
    COMMENT "Manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${package_component} EXCLUDE_FROM_ALL)
endfunction()
