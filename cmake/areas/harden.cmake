# Per-pass work measured two ways: Google Benchmark timings (bench_harden)
# and a driver for callgrind's instruction counts (bench_pass_counts, run by
# bench/pass_counts.sh).
if(ORVEX_BUILD_BENCHMARKS AND TARGET orvex_posix)
  add_executable(bench_harden ${CMAKE_SOURCE_DIR}/bench/harden_bench.cpp)
  target_include_directories(bench_harden PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_harden PRIVATE orvex_core orvex_sim orvex_posix benchmark::benchmark_main)
  orvex_warnings(bench_harden)
  add_test(NAME bench_harden_smoke COMMAND bench_harden --benchmark_min_time=0.01)
  set_tests_properties(bench_harden_smoke PROPERTIES LABELS bench)

  add_executable(bench_pass_counts ${CMAKE_SOURCE_DIR}/bench/pass_counts.cpp)
  target_include_directories(bench_pass_counts PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_pass_counts PRIVATE orvex_core orvex_sim orvex_posix)
  orvex_warnings(bench_pass_counts)
endif()
