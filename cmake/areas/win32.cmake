# The Windows adapter: the Win32 ports, orvex.exe with its resources, and the
# adapter's own tests (run under Wine when cross-built). Only on Windows
# builds, native or cross (cmake/toolchains/mingw-w64-x86_64.cmake).
if(NOT WIN32)
  return()
endif()

option(ORVEX_WEBVIEW2 "Build the WebView2 web view (needs the WebView2 SDK)" OFF)
set(ORVEX_WEBVIEW2_SDK "" CACHE PATH "Folder of the WebView2 SDK's native build files (holds include/WebView2.h)")

file(GLOB ORVEX_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(orvex_win32 STATIC ${ORVEX_WIN32_SOURCES})
target_link_libraries(orvex_win32 PUBLIC orvex_core Threads::Threads user32 gdi32 shell32 ole32 advapi32 shcore
                                         ws2_32 uuid normaliz)
# dwmapi.dll, winhttp.dll, iphlpapi.dll and wtsapi32.dll are no KnownDLLs: imported the ordinary way, the
# loader would take them from the program's own folder first, where anyone
# who can write there could put their own. They are delay-loaded instead, so
# they load after main.cpp has limited the search to System32.
if(MSVC)
  target_link_libraries(orvex_win32 PUBLIC dwmapi winhttp iphlpapi wtsapi32 delayimp)
  target_link_options(orvex_win32 INTERFACE /DELAYLOAD:dwmapi.dll /DELAYLOAD:winhttp.dll /DELAYLOAD:iphlpapi.dll
                      /DELAYLOAD:wtsapi32.dll)
else()
  set(ORVEX_DELAYLOAD_LIBRARIES "")
  foreach(dll dwmapi winhttp iphlpapi wtsapi32)
    set(library ${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a)
    add_custom_command(OUTPUT ${library}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayload
                       COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/tools/win32/delayload/${dll}.def
                               --output-delaylib ${library} --dllname ${dll}.dll
                       DEPENDS ${CMAKE_SOURCE_DIR}/tools/win32/delayload/${dll}.def
                       VERBATIM)
    list(APPEND ORVEX_DELAYLOAD_LIBRARIES ${library})
  endforeach()
  add_custom_target(orvex_delayload DEPENDS ${ORVEX_DELAYLOAD_LIBRARIES})
  add_dependencies(orvex_win32 orvex_delayload)
  target_link_libraries(orvex_win32 PUBLIC ${ORVEX_DELAYLOAD_LIBRARIES})
endif()
# Windows 10 API level; Unicode throughout; no min/max macros.
target_compile_definitions(orvex_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                              _WIN32_WINNT=0x0A00 WINVER=0x0A00)
orvex_warnings(orvex_win32)

if(ORVEX_WEBVIEW2 AND NOT ORVEX_WEBVIEW2_SDK)
  # Where tools/win32/fetch-webview2-sdk.sh puts it.
  file(GLOB ORVEX_WEBVIEW2_FETCHED LIST_DIRECTORIES true
       ${CMAKE_SOURCE_DIR}/build/webview2-sdk/packages/microsoft.web.webview2/*/build/native)
  if(ORVEX_WEBVIEW2_FETCHED)
    list(SORT ORVEX_WEBVIEW2_FETCHED COMPARE NATURAL ORDER DESCENDING)
    list(GET ORVEX_WEBVIEW2_FETCHED 0 ORVEX_WEBVIEW2_SDK)
  endif()
endif()
if(ORVEX_WEBVIEW2)
  # The SDK lies outside the cross toolchain's root (build/webview2-sdk, from
  # tools/win32/fetch-webview2-sdk.sh): searched where named, not re-rooted.
  find_path(WEBVIEW2_INCLUDE_DIR WebView2.h HINTS ${ORVEX_WEBVIEW2_SDK}/include
            ${ORVEX_WEBVIEW2_SDK}/build/native/include NO_CMAKE_FIND_ROOT_PATH)
  # mingw links the loader's import library; MSVC may also take the static one.
  set(ORVEX_WEBVIEW2_LOADER_NAMES WebView2Loader.dll WebView2Loader)
  if(MSVC)
    list(PREPEND ORVEX_WEBVIEW2_LOADER_NAMES WebView2LoaderStatic)
  endif()
  find_library(WEBVIEW2_LOADER NAMES ${ORVEX_WEBVIEW2_LOADER_NAMES}
               HINTS ${ORVEX_WEBVIEW2_SDK}/x64 ${ORVEX_WEBVIEW2_SDK}/build/native/x64 NO_CMAKE_FIND_ROOT_PATH)
  if(NOT WEBVIEW2_INCLUDE_DIR OR NOT WEBVIEW2_LOADER)
    message(FATAL_ERROR "ORVEX_WEBVIEW2 is on but the WebView2 SDK was not found: set ORVEX_WEBVIEW2_SDK to the "
                        "folder of the Microsoft.Web.WebView2 package's build/native files "
                        "(tools/win32/fetch-webview2-sdk.sh fetches it into build/webview2-sdk, where it is found "
                        "without the setting)")
  endif()
  file(GLOB ORVEX_WEBVIEW2_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/webview2/*.cpp)
  add_library(orvex_webview2 STATIC ${ORVEX_WEBVIEW2_SOURCES})
  target_include_directories(orvex_webview2 SYSTEM PUBLIC ${WEBVIEW2_INCLUDE_DIR})
  if(NOT MSVC)
    # mingw ships EventToken.h in lower case only.
    target_include_directories(orvex_webview2 SYSTEM PUBLIC ${CMAKE_SOURCE_DIR}/src/platform/win32/webview2/mingw)
  endif()
  target_link_libraries(orvex_webview2 PUBLIC orvex_win32 version shlwapi)
  if(WEBVIEW2_LOADER MATCHES "Static")
    target_link_libraries(orvex_webview2 PUBLIC ${WEBVIEW2_LOADER})
    target_compile_definitions(orvex_webview2 PRIVATE ORVEX_WEBVIEW2_STATIC_LOADER)
  endif()
  # Otherwise WebView2Loader.dll is loaded at run time, by its full path
  # beside the program (src/platform/win32/webview2/loader_runtime.cpp).
  # The runtime version the SDK was made for, from the SDK's own options
  # header: the environment asks for at least that runtime.
  file(STRINGS ${WEBVIEW2_INCLUDE_DIR}/WebView2EnvironmentOptions.h ORVEX_WEBVIEW2_TARGET_LINE
       REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" ORVEX_WEBVIEW2_TARGET_VERSION "${ORVEX_WEBVIEW2_TARGET_LINE}")
  if(NOT ORVEX_WEBVIEW2_TARGET_VERSION)
    message(FATAL_ERROR "The WebView2 SDK's WebView2EnvironmentOptions.h names no CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
  endif()
  target_compile_definitions(orvex_webview2 PRIVATE ORVEX_WEBVIEW2_TARGET_VERSION="${ORVEX_WEBVIEW2_TARGET_VERSION}")
  orvex_warnings(orvex_webview2)
  # What ships beside orvex.exe when the loader is a DLL: the loader and its
  # licence (the package's own text), copied next to the program.
  get_filename_component(ORVEX_WEBVIEW2_NATIVE ${WEBVIEW2_INCLUDE_DIR} DIRECTORY)
  set(ORVEX_WEBVIEW2_LOADER_DLL ${ORVEX_WEBVIEW2_NATIVE}/x64/WebView2Loader.dll)
  get_filename_component(ORVEX_WEBVIEW2_PACKAGE ${ORVEX_WEBVIEW2_NATIVE}/../.. ABSOLUTE)
  set(ORVEX_WEBVIEW2_LICENSE ${ORVEX_WEBVIEW2_PACKAGE}/LICENSE.txt)
  message(STATUS "WebView2: ${WEBVIEW2_INCLUDE_DIR}")
else()
  message(STATUS "WebView2: off, orvex.exe uses the stand-in web view (ORVEX_WEBVIEW2=ON with its SDK for the real one)")
endif()

# Resources: version information from the project's version, the manifest,
# the icon group 32512.
set(ORVEX_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(ORVEX_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(ORVEX_ICON_FILE ${CMAKE_SOURCE_DIR}/icons/icon.ico)
set(ORVEX_MANIFEST_FILE ${CMAKE_BINARY_DIR}/generated/orvex.manifest)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/orvex.manifest ${ORVEX_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/orvex.rc.in ${CMAKE_BINARY_DIR}/generated/orvex.rc @ONLY)

# The shell's program with one kind of web view (src/platform/win32/app/webviews_*.cpp).
function(orvex_shell_executable target webviews_source)
  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/src/platform/win32/app/main.cpp
                               ${CMAKE_SOURCE_DIR}/src/platform/win32/app/system_dll_search.cpp ${webviews_source}
                               ${CMAKE_BINARY_DIR}/generated/orvex.rc)
  if(MSVC)
    # The manifest comes from the resource script.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  else()
    target_link_options(${target} PRIVATE -municode)
  endif()
  orvex_warnings(${target})
endfunction()
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/orvex.rc PROPERTIES
                            OBJECT_DEPENDS "${ORVEX_ICON_FILE};${ORVEX_MANIFEST_FILE}")

if(ORVEX_WEBVIEW2)
  orvex_shell_executable(orvex ${CMAKE_SOURCE_DIR}/src/platform/win32/app/webviews_webview2.cpp)
  target_link_libraries(orvex PRIVATE orvex_webview2)
  if(WEBVIEW2_LOADER MATCHES "\\.dll\\.lib$")
    add_custom_command(TARGET orvex POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVEX_WEBVIEW2_LOADER_DLL} $<TARGET_FILE_DIR:orvex>
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVEX_WEBVIEW2_LICENSE}
                               $<TARGET_FILE_DIR:orvex>/WebView2Loader-LICENSE.txt
                       VERBATIM)
  endif()
else()
  orvex_shell_executable(orvex ${CMAKE_SOURCE_DIR}/src/platform/win32/app/webviews_standin.cpp)
  target_link_libraries(orvex PRIVATE orvex_win32)
endif()

# The adapter's own tests against the real system calls (Wine here).
if(CMAKE_CROSSCOMPILING OR ORVEX_WIN32_TESTS)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    file(GLOB ORVEX_WIN32_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*.cpp)
    # The web view contract suite, instantiated for the stand-in (tests/win32).
    add_executable(test_win32 ${ORVEX_WIN32_TEST_SOURCES}
                              ${CMAKE_SOURCE_DIR}/tests/webview_contract/contract_suite.cpp)
    target_include_directories(test_win32 PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(test_win32 PRIVATE orvex_win32 GTest::gtest GTest::gtest_main)
    orvex_warnings(test_win32)
    if(ORVEX_WEBVIEW2)
      # The same suite on the WebView2 adapter, driven by a double of the
      # runtime built on the SDK's interfaces. Its base classes (every method
      # not modelled answers E_NOTIMPL) are generated from the fetched SDK's
      # header, so nothing of the SDK is kept in the repository.
      find_package(Python3 REQUIRED COMPONENTS Interpreter)
      set(ORVEX_WEBVIEW2_UNMODELLED ${CMAKE_BINARY_DIR}/generated/webview2_unmodelled.h)
      set(ORVEX_WEBVIEW2_DOUBLE_INTERFACES
          ICoreWebView2Environment10 ICoreWebView2Controller2 ICoreWebView2ControllerOptions3 ICoreWebView2_22 ICoreWebView2Settings9
          ICoreWebView2NavigationStartingEventArgs ICoreWebView2ContentLoadingEventArgs
          ICoreWebView2NavigationCompletedEventArgs ICoreWebView2NewWindowRequestedEventArgs3 ICoreWebView2FrameInfo2
          ICoreWebView2ScriptDialogOpeningEventArgs ICoreWebView2DownloadStartingEventArgs ICoreWebView2DownloadOperation
          ICoreWebView2ProcessFailedEventArgs ICoreWebView2BrowserProcessExitedEventArgs
          ICoreWebView2WebMessageReceivedEventArgs ICoreWebView2WebResourceRequestedEventArgs2
          ICoreWebView2WebResourceRequest ICoreWebView2WebResourceResponse ICoreWebView2Deferral)
      add_custom_command(OUTPUT ${ORVEX_WEBVIEW2_UNMODELLED}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
                         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/win32/unmodelled_com.py
                                 ${WEBVIEW2_INCLUDE_DIR}/WebView2.h ${ORVEX_WEBVIEW2_UNMODELLED}
                                 ${ORVEX_WEBVIEW2_DOUBLE_INTERFACES}
                         DEPENDS ${CMAKE_SOURCE_DIR}/tools/win32/unmodelled_com.py ${WEBVIEW2_INCLUDE_DIR}/WebView2.h
                         VERBATIM)
      # And on the runtime installed on the machine, through the loader, with
      # the pages every real web view is served (skipped where none is).
      target_sources(test_win32 PRIVATE ${CMAKE_SOURCE_DIR}/tests/win32/webview2/runtime_double.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/win32/webview2/webview2_contract_test.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/win32/webview2/webview2_runtime_test.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/win32/webview2/webview2_requests_test.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/win32/webview2/loopback_grant_test.cpp
                                        ${ORVEX_WEBVIEW2_UNMODELLED}
                                        ${CMAKE_SOURCE_DIR}/tests/win32/webview2/webview2_runtime_contract_test.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/webview_contract/served_harness.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/webview_contract/page_server.cpp)
      target_include_directories(test_win32 PRIVATE ${CMAKE_BINARY_DIR}/generated)
      target_link_libraries(test_win32 PRIVATE orvex_webview2)
      # The loader beside the program (the product's path), though the double stands in for it.
      if(WEBVIEW2_LOADER MATCHES "\\.dll\\.lib$")
        add_custom_command(TARGET test_win32 POST_BUILD
                           COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVEX_WEBVIEW2_LOADER_DLL}
                                   $<TARGET_FILE_DIR:test_win32>
                           VERBATIM)
      endif()
    endif()
    # The shell with the stand-in web view, for the runs under Wine that
    # drive a page: standin/orvex.exe, under the product's own file name.
    orvex_shell_executable(orvex-standin ${CMAKE_SOURCE_DIR}/src/platform/win32/app/webviews_standin.cpp)
    target_link_libraries(orvex-standin PRIVATE orvex_win32)
    set_target_properties(orvex-standin PROPERTIES OUTPUT_NAME orvex RUNTIME_OUTPUT_DIRECTORY
                                                                    ${CMAKE_BINARY_DIR}/standin)
    add_executable(orvex-wine-probe ${CMAKE_SOURCE_DIR}/tools/win32/wine_probe.cpp)
    target_include_directories(orvex-wine-probe PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(orvex-wine-probe PRIVATE orvex_win32 crypt32)
    target_link_options(orvex-wine-probe PRIVATE -municode)
    orvex_warnings(orvex-wine-probe)
    add_executable(orvex-schtasks-standin ${CMAKE_SOURCE_DIR}/tools/win32/schtasks_standin.cpp)
    target_link_options(orvex-schtasks-standin PRIVATE -municode)
    orvex_warnings(orvex-schtasks-standin)
    add_executable(orvex-installer-standin ${CMAKE_SOURCE_DIR}/tools/win32/installer_standin.cpp)
    target_link_options(orvex-installer-standin PRIVATE -municode)
    orvex_warnings(orvex-installer-standin)
  else()
    message(STATUS "GoogleTest for this target not found: the Windows adapter's tests are not built")
  endif()
endif()
