# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package that `make package` builds. CPack stages a plain
# install; debian-tree.cmake then gives it what Debian policy asks of a
# package and `make install` would not do (compressed pages, copyright,
# changelog) and the time stamps of a reproducible build. CPack writes
# files whose modes follow the umask, so cpack runs under umask 022.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME typeset-tools)
set(CPACK_PACKAGE_CONTACT "Typeset Tools Developers <typeset-tools@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small command-line tools for a typesetting and font tool chain")
set(CPACK_PACKAGE_DESCRIPTION "Ten independent programs, each doing one job in one pass:
unidex merges the index files of several documents into one master index,
pagesift sorts the references of each page of a mini-index stream, inkfence
finds the bounding box of the ink in a raw bitmap or pixmap, hexfont turns a
PFB font into a PFA font, stepcalc converts magnification steps to
resolutions and back, xlatdump prints a compiled translation table in
readable form, entfilt, entfiltb and entfiltj rewrite character references
and Big Five or Shift-JIS text for the typesetting macros, and modecalc
shows what a symbolic mode would make of a file's permissions.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# dpkg-shlibdeps declares the kpathsea and C++ run-time libraries the
# programs really link, with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What debian-tree.cmake needs at packing time; CPack passes on only
# variables named CPACK_*.
set(CPACK_SUITE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
set(CPACK_SUITE_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-tree.cmake)
include(CPack)
