# The Debian package of the Linux shell (CPack): the program, its icons in
# the hicolor theme (cmake/areas/gtk.cmake), the desktop entry and the docs.
# `cpack -G DEB` in a build folder makes orvex_<version>_<arch>.deb.
if(NOT TARGET orvex OR WIN32 OR APPLE)
  return()
endif()
include(GNUInstallDirs)

# The same name as the sign-in entry the shell writes into
# ~/.config/autostart, so desktops see both as one application.
install(FILES ${CMAKE_SOURCE_DIR}/resources/linux/com.lanterbrook.orvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/linux.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvex)

# Folders the package creates (/usr/share/doc/orvex, the icon folders...)
# get 0755 whatever the packager's umask: under umask 002 they would be
# group-writable, and anyone in root's group could replace what is in them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lanterbrook")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvex native kiosk shell for any second screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows a local web dashboard, served on 127.0.0.1, in one borderless window on a chosen screen "
    "(by default a 2560 x 720 touchscreen) and keeps it there through sleep, unplugging and renumbering.")
set(CPACK_PACKAGE_CONTACT "Lanterbrook")
# A package installs under /usr whatever prefix the build folder was
# configured with (the shell looks for its data in /usr/share/orvex).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVEX_DOWNLOAD_PAGE}")
# The library packages the program links against, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The theme the tray's icon is looked up in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
