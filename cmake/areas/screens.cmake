# Screens: the per-pass pure work over screen lists, measured for growth.
if(ORVEX_BUILD_BENCHMARKS)
  add_executable(bench_screens ${CMAKE_SOURCE_DIR}/bench/screens_bench.cpp)
  target_link_libraries(bench_screens PRIVATE orvex_core orvex_sim benchmark::benchmark_main)
  orvex_warnings(bench_screens)
  add_test(NAME bench_screens_smoke COMMAND bench_screens --benchmark_min_time=0.01)
  set_tests_properties(bench_screens_smoke PROPERTIES LABELS bench)
endif()
