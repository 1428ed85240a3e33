# The splash page is compressed with Brotli at build time and compiled into the
# program; src/core/assets decodes it on request.
find_program(BROTLI_EXECUTABLE brotli)
if(NOT BROTLI_EXECUTABLE)
  message(FATAL_ERROR "brotli command not found: install brotli (Debian) to compress the embedded page")
endif()

set(ORVEX_SPLASH_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/splash/index.html)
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
