# The Linux desktop adapter: GTK 3 windows with WebKitGTK 4.1 web views, RandR
# monitors, X11 desktop calls, a Unix-socket single instance, a status-notifier
# tray and an XDG autostart entry; and the `orvex` executable built on it.
if(NOT TARGET orvex_posix OR APPLE)
  return()
endif()
# None of the adapter's tests is a threaded one; the TSan build leaves it out.
if(ORVEX_SANITIZE STREQUAL "thread")
  return()
endif()
if(PkgConfig_FOUND)
  pkg_check_modules(ORVEX_GTK QUIET IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11 xext xi xrandr)
  pkg_check_modules(ORVEX_APPINDICATOR QUIET IMPORTED_TARGET ayatana-appindicator3-0.1)
endif()
if(NOT ORVEX_GTK_FOUND)
  message(STATUS "GTK 3 / WebKitGTK 4.1 not found: the Linux shell `orvex` is not built "
                 "(install the packages in tools/deps/gtk.apt)")
  return()
endif()

file(GLOB ORVEX_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gtk/*.cpp)
list(REMOVE_ITEM ORVEX_GTK_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/gtk/main.cpp)
add_library(orvex_gtk STATIC ${ORVEX_GTK_SOURCES})
target_link_libraries(orvex_gtk PUBLIC orvex_core orvex_posix PkgConfig::ORVEX_GTK)
if(ORVEX_APPINDICATOR_FOUND)
  target_link_libraries(orvex_gtk PRIVATE PkgConfig::ORVEX_APPINDICATOR)
  target_compile_definitions(orvex_gtk PRIVATE ORVEX_HAVE_APPINDICATOR=1)
endif()
# GLib's and GTK's headers trip the stricter warnings; they are system headers.
get_target_property(orvex_gtk_includes PkgConfig::ORVEX_GTK INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(orvex_gtk SYSTEM PUBLIC ${orvex_gtk_includes})
include(GNUInstallDirs)
target_compile_definitions(orvex_gtk PRIVATE ORVEX_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/orvex")
orvex_warnings(orvex_gtk)

add_executable(orvex ${CMAKE_SOURCE_DIR}/src/platform/gtk/main.cpp)
target_link_libraries(orvex PRIVATE orvex_gtk)
orvex_warnings(orvex)
install(TARGETS orvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tray asks the icon theme for "orvex": the application icons go where
# every desktop's theme lookup finds them.
foreach(orvex_icon_size 32x32 128x128)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${orvex_icon_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${orvex_icon_size}/apps RENAME orvex.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME orvex.png)

# A bare WebKitGTK window of the same size, the yardstick of the start benchmark.
add_executable(orvex-bare-webview ${CMAKE_SOURCE_DIR}/bench/gtk_bare_webview.cpp)
target_link_libraries(orvex-bare-webview PRIVATE PkgConfig::ORVEX_GTK)
