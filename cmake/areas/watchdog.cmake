# Cost of one display-watchdog pass on the simulated platform.
if(ORVEX_BUILD_BENCHMARKS)
  add_executable(bench_watchdog ${CMAKE_SOURCE_DIR}/bench/watchdog_bench.cpp)
  target_link_libraries(bench_watchdog PRIVATE orvex_core orvex_sim orvex_posix benchmark::benchmark_main)
  orvex_warnings(bench_watchdog)
  add_test(NAME bench_watchdog_smoke COMMAND bench_watchdog --benchmark_min_time=0.01)
  set_tests_properties(bench_watchdog_smoke PROPERTIES LABELS bench)
endif()
