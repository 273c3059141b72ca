# The Debian package that `make deb` builds with CPack, installed under /usr:
# the stripped tool, its manual page, its bash completion (installed by
# CMakeLists.txt, as for `make install`), and in usr/share/doc/quillbarrow/
# the copyright file (the MIT licence of LICENSE) and a changelog, the page and
# the changelog compressed as Debian's policy asks. Its version is the
# project's, which the banner prints too; its maintainer and homepage are the
# project's (CMakeLists.txt); its dependencies are what dpkg-shlibdeps finds
# the binary linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shrink and edit IMF songs for the AdLib OPL2 chip")
set(CPACK_PACKAGE_DESCRIPTION "\
Quillbarrow reads IMF songs, the timed OPL2 register writes that DOS games
play on AdLib cards, as plain data, AUDIOT chunks or ZRT files. So that a
song fits a 64 KiB chunk, it drops by default the writes to the first
channel, which id Software's games keep for sound effects (/keepfirst keeps
them), and the writes that cannot be heard: those overwritten within the
same instant and those of a value a register already holds. It can also
cut a song to a range of ticks, retime it for another player rate and give
it a complete initial register state, and it imports OPL captures (DOSBox
DRO, RdosPlay RAW, VGM and compressed VGM) as IMF songs.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS adplay)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
# The licence's terms, from "Permission" on, as DEP-5 lays out a paragraph:
# each line indented by one blank, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QB_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" QB_LICENSE_TEXT "${QB_LICENSE_TEXT}")
string(STRIP "${QB_LICENSE_TEXT}" QB_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" QB_LICENSE_TEXT "${QB_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QB_LICENSE_TEXT " ${QB_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
foreach(file IN ITEMS quillbarrow.1 changelog)
  if(file STREQUAL quillbarrow.1)
    set(source ${QB_MANUAL})
  else()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${file})
  endif()
  # gzip -n: no name or time in the header, so the package is reproducible.
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nc ${source} > ${file}.gz
                     DEPENDS ${source})
endforeach()
add_custom_target(debian_docs ALL DEPENDS quillbarrow.1.gz changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillbarrow.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
