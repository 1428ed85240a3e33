# The URL parser's IDNA conversion on Linux comes from libidn2 (the POSIX
# adapter); the portable core needs no library.
if(TARGET orvex_posix)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBIDN2 QUIET IMPORTED_TARGET libidn2)
  endif()
  if(NOT LIBIDN2_FOUND)
    message(FATAL_ERROR "libidn2 not found: install libidn2-dev (Debian)")
  endif()
  target_link_libraries(orvex_posix PRIVATE PkgConfig::LIBIDN2)
endif()

if(ORVEX_BUILD_BENCHMARKS)
  add_executable(bench_url ${CMAKE_SOURCE_DIR}/bench/url_bench.cpp)
  target_link_libraries(bench_url PRIVATE orvex_core orvex_sim benchmark::benchmark_main)
  orvex_warnings(bench_url)
  add_test(NAME bench_url_smoke COMMAND bench_url --benchmark_min_time=0.01)
  set_tests_properties(bench_url_smoke PROPERTIES LABELS bench)
endif()
