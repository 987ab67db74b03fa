# What `cmake --install` puts under the prefix, and the Debian package `cpack` makes of it.
include(GNUInstallDirs)

install(TARGETS flim-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# sdt-info: flim-batch's info command, called by that name
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sdt-info\")
  message(STATUS \"Installing: \${link}\")
  file(CREATE_LINK flim-batch \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
if(FLIM_BUILD_GUI)
  install(TARGETS flim-workbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/flim-workbench.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/flim-workbench.svg"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flim-workbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "FLIM Workbench developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FLIM workbench: view SDT files, pick pixels, export their decays")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Shows fluorescence lifetime images of SDT files, lets the user pick pixels and writes the "
       "picked decays as text. flim-batch writes the same files from the command line, for many "
       "files at once.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The shared libraries the programs link come from dpkg-shlibdeps as Debian package names; Qt's
# platform plugins are loaded at run time, so the window needs them named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(FLIM_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
include(CPack)
