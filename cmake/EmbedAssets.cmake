# The splash page is compressed with Brotli at build time and compiled into the
# program; src/core/assets decodes it on request.
find_program(BROTLI_EXECUTABLE brotli)
if(NOT BROTLI_EXECUTABLE)
  message(FATAL_ERROR "brotli command not found: install brotli (Debian) to compress the embedded page")
endif()

# The page names the download page in its 60-second hint; a build that sets
# another address gets it written into its embedded copy. The address lands in
# a JavaScript string, so it is limited to characters that need no escaping.
set(ORVEX_SPLASH_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/splash/index.html)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEX_SPLASH_PAGE})
if(NOT ORVEX_DOWNLOAD_PAGE MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&()*+,;=%-]+$")
  message(FATAL_ERROR "ORVEX_DOWNLOAD_PAGE must be an http(s) address without quotes, spaces or "
                      "backslashes; got: ${ORVEX_DOWNLOAD_PAGE}")
endif()
file(READ ${ORVEX_SPLASH_PAGE} splash_text)
set(splash_marker "var DOWNLOAD_PAGE = 'https://lanterbrook.com/orvex/download';")
string(FIND "${splash_text}" "${splash_marker}" marker_at)
if(marker_at EQUAL -1)
  message(FATAL_ERROR "splash/index.html lost its line \"${splash_marker}\"; the download page cannot be set")
endif()
string(REPLACE "${splash_marker}" "var DOWNLOAD_PAGE = '${ORVEX_DOWNLOAD_PAGE}';" splash_text "${splash_text}")
set(ORVEX_SPLASH_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/splash_index.html)
file(WRITE ${ORVEX_SPLASH_SOURCE}.new "${splash_text}")
# Only a changed page touches the file, so an unchanged one does not rebuild.
configure_file(${ORVEX_SPLASH_SOURCE}.new ${ORVEX_SPLASH_SOURCE} COPYONLY)
set(ORVEX_SPLASH_BR ${CMAKE_CURRENT_BINARY_DIR}/generated/splash_index.html.br)
set(ORVEX_SPLASH_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_splash.cpp)

add_custom_command(
  OUTPUT ${ORVEX_SPLASH_BR}
  COMMAND ${BROTLI_EXECUTABLE} --quality=11 --force --output=${ORVEX_SPLASH_BR} ${ORVEX_SPLASH_SOURCE}
  DEPENDS ${ORVEX_SPLASH_SOURCE}
  COMMENT "Compressing splash/index.html")
add_custom_command(
  OUTPUT ${ORVEX_SPLASH_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORVEX_SPLASH_BR} -DOUTPUT=${ORVEX_SPLASH_CPP}
          -DSYMBOL=kEmbeddedSplashBrotli -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/BinaryToCpp.cmake
  DEPENDS ${ORVEX_SPLASH_BR} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/BinaryToCpp.cmake
  COMMENT "Embedding the compressed splash page")

add_library(orvex_embedded_assets STATIC ${ORVEX_SPLASH_CPP})
target_include_directories(orvex_embedded_assets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
