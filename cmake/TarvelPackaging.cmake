# A Debian package of the download tool (cpack -G DEB in the build folder):
# TarvelDownload, the ftp-transfer example, their manual pages, the default
# settings, the desktop entry and the icons: the install component
# tarvel_tool. Configure with -DCMAKE_INSTALL_PREFIX=/usr for a package laid
# out the Debian way (the default settings then go to /etc/tarvel-download,
# where the program looks); the package's changelog, copyright file and
# lintian overrides (cmake/debian/) come only with that prefix.
set(CPACK_PACKAGE_NAME "tarvel-download")
set(CPACK_PACKAGE_VENDOR "Tarvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's revision is that of the latest entry of its changelog
# (cmake/debian/changelog, "tarvel-download (VERSION-REVISION) ..."), whose
# VERSION is the project's.
set(tarvel_debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
file(STRINGS ${tarvel_debian_dir}/changelog tarvel_debian_latest LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarvel_debian_dir}/changelog)
if(NOT tarvel_debian_latest MATCHES "^tarvel-download \\(([^ ()]+)-([^- ()]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: no version in its first line: ${tarvel_debian_latest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "cmake/debian/changelog: the latest entry is for ${CMAKE_MATCH_1}, "
                  "the project is ${PROJECT_VERSION}; add an entry for it")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvel download tool: fetches Tarvel packages over FTP")
# The extended description as it goes into the control file: a line here is
# a line there, at most 79 columns (the control file puts a blank before it),
# and an empty line is a paragraph break.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "TarvelDownload is a dialog-based desktop tool, its texts in Traditional\n"
  "Chinese, that lists the packages of the Tarvel product family and fetches\n"
  "the chosen one from the package server over FTP, by default over TLS, while\n"
  "a transfer dialog shows its progress. The download takes the chosen name\n"
  "only when it is whole and listed, with its SHA-256, in the publisher's\n"
  "signed list.\n"
  "\n"
  "The package also holds ftp-transfer, which runs one FTP download or upload\n"
  "through the same transfer dialog from the command line.")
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
  # The default settings, the keys folder's README and the publisher's keys
  # (TARVEL_PUBLISHER_KEYS) are configuration files: dpkg keeps a user's
  # edits.
  set(tarvel_conffiles ${TARVEL_INSTALLED_SETTINGS} ${TARVEL_INSTALLED_TRUSTED_KEYS}/README
      ${TARVEL_INSTALLED_PUBLISHER_KEYS})
  list(JOIN tarvel_conffiles "\n" tarvel_conffiles)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${tarvel_conffiles}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)

  # What Debian asks of every package: the changelog (gzipped without name
  # or time stamp, so that the same text gives the same bytes) and the
  # copyright file in the package's documentation folder, and lintian's
  # overrides for what is so on purpose (each with its reason).
  set(tarvel_debian_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
  add_custom_command(
    OUTPUT ${tarvel_debian_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${tarvel_debian_dir}/changelog ${tarvel_debian_changelog}
    COMMAND gzip -9nf ${tarvel_debian_changelog}
    DEPENDS ${tarvel_debian_dir}/changelog
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
  add_custom_target(tarvel_debian_changelog ALL DEPENDS ${tarvel_debian_changelog}.gz)
  set(tarvel_debian_doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  install(FILES ${tarvel_debian_changelog}.gz ${tarvel_debian_dir}/copyright
          DESTINATION ${tarvel_debian_doc} COMPONENT tarvel_tool)
  install(FILES ${tarvel_debian_dir}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${CPACK_PACKAGE_NAME} COMPONENT tarvel_tool)
endif()

include(CPack)
