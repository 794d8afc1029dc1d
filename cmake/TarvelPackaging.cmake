# A Debian package of the download tool (cpack -G DEB in the build folder):
# TarvelDownload, the ftp-transfer example, the default settings, the desktop
# entry and the icons: the install component tarvel_tool. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package laid out the Debian way (the
# default settings then go to /etc/tarvel-download, where the program looks).
set(CPACK_PACKAGE_NAME "tarvel-download")
set(CPACK_PACKAGE_VENDOR "Tarvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvel download tool: fetches Tarvel packages over FTP")
set(CPACK_PACKAGE_DESCRIPTION "A dialog-based desktop tool, its texts in Traditional Chinese, that lists the \
packages of the Tarvel product family and fetches the chosen one over FTP (optionally over TLS) while a \
transfer dialog shows its progress. Also ftp-transfer, one FTP transfer through the same dialog from the \
command line.")
set(CPACK_PACKAGE_CONTACT "Tarvel developers <developers@tarvel.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)

# Only the tool's files; the libraries, headers and CMake package are for
# developers and come with `cmake --install`.
set(CPACK_COMPONENTS_ALL tarvel_tool)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the programs link (Qt 6 Widgets, OpenSSL 3 (libssl3), the C++
# runtime) come from dpkg-shlibdeps; what they load at run time does not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  # The default settings and the keys folder's README are configuration
  # files: dpkg keeps a user's edits.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles
       "${TARVEL_INSTALLED_SETTINGS}\n${TARVEL_INSTALLED_TRUSTED_KEYS}/README\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
endif()

include(CPack)
