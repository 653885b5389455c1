# make package: a Debian package of the programs, manual pages and examples,
# installed under /usr, with the copyright file (LICENSE) and a changelog. Its
# dependencies (libncursesw6, libuuid1, the C and C++ runtimes) come from
# dpkg-shlibdeps, which reads the programs' libraries.
set(TALLIX_PACKAGE_MAINTAINER "Tallix authors <tallix@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALLIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "PCBoard file-directory counter and DIR preparer for boards run in a DOS emulator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tallix counts every file directory of every conference of a PCBoard board\n\
and writes its directory menus, per-directory header files and a combined\n\
file list; prepix prepares the DIR files once; tallixcfg edits TALLIX.CFG;\n\
pcbview shows PCBoard display files in colour or as a web page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The default setup (the PKZIP wrapper) archives with zip.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "p7zip-full")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
