# Every library comes from the system (Debian packages here, vcpkg on Windows).
# A missing one stops the configure step with the package that provides it.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

find_package(nlohmann_json 3.10 QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann/json not found: install nlohmann-json3-dev (Debian) or nlohmann-json (vcpkg)")
endif()

find_package(PkgConfig QUIET)

# Brotli decoder for the embedded splash page.
add_library(orvex_brotli_decoder INTERFACE)
if(PkgConfig_FOUND)
  # The common library by name too: a static decoder (the Windows cross
  # build) needs it, and pkg-config names it only among the private ones.
  pkg_check_modules(BROTLIDEC QUIET IMPORTED_TARGET libbrotlidec libbrotlicommon)
endif()
if(BROTLIDEC_FOUND)
  target_link_libraries(orvex_brotli_decoder INTERFACE PkgConfig::BROTLIDEC)
else()
  find_path(BROTLI_INCLUDE_DIR brotli/decode.h)
  find_library(BROTLIDEC_LIBRARY NAMES brotlidec brotlidec-static)
  find_library(BROTLICOMMON_LIBRARY NAMES brotlicommon brotlicommon-static)
  if(NOT BROTLI_INCLUDE_DIR OR NOT BROTLIDEC_LIBRARY OR NOT BROTLICOMMON_LIBRARY)
    message(FATAL_ERROR "Brotli decoder not found: install libbrotli-dev (Debian) or brotli (vcpkg)")
  endif()
  target_include_directories(orvex_brotli_decoder INTERFACE ${BROTLI_INCLUDE_DIR})
  target_link_libraries(orvex_brotli_decoder INTERFACE ${BROTLIDEC_LIBRARY} ${BROTLICOMMON_LIBRARY})
endif()

if(ORVEX_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install googletest and libgtest-dev (Debian)")
  endif()
  include(GoogleTest)
endif()
if(ORVEX_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: benchmarks are not built (install libbenchmark-dev)")
    set(ORVEX_BUILD_BENCHMARKS OFF)
  endif()
endif()

# Build identity and deployment settings, fixed when the shell is built.
add_library(orvex_build_settings INTERFACE)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/core/identity/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/orvex/build_settings.h @ONLY)
target_include_directories(orvex_build_settings INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(ORVEX_VERSION_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/orvex/version.cpp)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/core/identity/version.cpp.in ${ORVEX_VERSION_SOURCE} @ONLY)
