# The packages a player installs (make package): a Debian package and a portable tarball, made by
# CPack from the project's name and version. Each package is one install component holding exactly
# its files, so that the two layouts can differ: the Debian package puts the game where Debian's
# games live, the tarball is the plain install with the README and LICENSE beside it. Neither
# component is part of a plain `cmake --install`. CPackPerGenerator.cmake picks each generator's.
# The Debian package ships the game linked to the system's shared C library, as Debian asks; the
# tarball ships the portable game (OMBRIX_PORTABLE), which needs no C library at all.

if(NOT OMBRIX_PORTABLE)
  message(FATAL_ERROR "The tarball ships the fully static game: configure with OMBRIX_PORTABLE=ON too")
endif()

set(OMBRIX_PACKAGE_MAINTAINER "The Ombrix developers <ombrix@example.org>"
    CACHE STRING "Maintainer of the Debian package: a name and an address")

set(package_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/ombrix)

# The Debian changelog must name the version being packaged.
file(STRINGS packaging/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^ombrix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in needs an entry for version ${PROJECT_VERSION}")
endif()
configure_file(packaging/debian/changelog.in ${package_dir}/changelog @ONLY)

# Debian's copyright file carries the licence in its own format: the text of LICENSE after its
# copyright line, each line indented by one space and each empty line written " .".
file(READ LICENSE licence)
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
set(OMBRIX_LICENSE_TEXT "${licence}")
configure_file(packaging/debian/copyright.in ${package_dir}/copyright @ONLY)

# Debian compresses manual pages and changelogs with gzip -9n: no name, no time stamp.
foreach(file ${CMAKE_CURRENT_SOURCE_DIR}/docs/ombrix.6 ${package_dir}/changelog)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${package_dir}/${name}.gz
    COMMAND gzip -9n -c ${file} > ${package_dir}/${name}.gz
    DEPENDS ${file}
    COMMENT "Compressing ${name} as Debian does")
  list(APPEND compressed ${package_dir}/${name}.gz)
endforeach()
add_custom_target(ombrix_compressed_docs ALL DEPENDS ${compressed})

# The Debian package: /usr/games/ombrix, its compressed manual page, copyright and changelog.
install(TARGETS ombrix RUNTIME DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${package_dir}/ombrix.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${package_dir}/copyright ${package_dir}/changelog.gz
  DESTINATION ${doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)

# The tarball: bin/ombrix (the portable game), the manual page as it stands, the README, the LICENSE,
# and the pages the README links to (NEWS.md, CONTRIBUTING.md and docs/), where its links find them.
install(TARGETS ombrix_portable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES docs/ombrix.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES README.md LICENSE NEWS.md CONTRIBUTING.md DESTINATION ${doc_dir} COMPONENT tarball EXCLUDE_FROM_ALL)
install(DIRECTORY docs/ DESTINATION ${doc_dir}/docs COMPONENT tarball EXCLUDE_FROM_ALL
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.6")

set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text adventure in a maze of 10 by 10 rooms")
set(CPACK_PACKAGE_DESCRIPTION [=[Ombrix is a single-player text adventure for the console. You type a
name, then walk a fixed maze of 10 by 10 rooms, each drawn as a small
character picture. Pick up treasures, keys, food and spells, fight
monsters in rounds of random strikes, and save the game to a file to
load it back later. Reach the exit doorway in the north-east with 10
keys or more to win.]=])
set(CPACK_PACKAGE_FILE_NAME ombrix-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/CPackPerGenerator.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OMBRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # Depends from the binary, by dpkg-shlibdeps

set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF) # unpacks straight into a prefix such as ~/.local

include(CPack)
