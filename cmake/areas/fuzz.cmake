# Fuzz targets for every parser of outside input (fuzz/<name>_fuzz.cpp).
#
# ORVEX_FUZZ=ON (clang only) builds them with libFuzzer; configure it with
# ORVEX_SANITIZE=address so the core runs under ASan+UBSan, and build only the
# fuzz targets (scripts/stages/10-fuzz.sh, docs/hardening.md). Every build,
# fuzzing or not, also replays each target's seeds and kept crashes as a test.
option(ORVEX_FUZZ "Build the libFuzzer targets (clang)" OFF)

set(ORVEX_FUZZ_TARGETS url prefs release_manifest minisign query_param task_query launch_payload navigation)
set(ORVEX_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

if(ORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEX_FUZZ needs clang (libFuzzer): configure with CXX=clang++-14 (tools/deps/fuzz.apt)")
  endif()
  # clang 14 over GCC 12's library has no std::source_location (the core's
  # fatal-error place); the shim gives it one, for everything that uses the core.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    target_compile_options(orvex_core PUBLIC -include ${ORVEX_FUZZ_DIR}/compat/source_location.h)
  endif()
  # Coverage for the code under test; the targets link libFuzzer's main.
  foreach(library orvex_core orvex_sim orvex_posix)
    if(TARGET ${library})
      target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
  enable_testing()
endif()

if(ORVEX_FUZZ OR ORVEX_BUILD_TESTS)
  foreach(name IN LISTS ORVEX_FUZZ_TARGETS)
    set(target fuzz_${name})
    # Seeds always; kept crashes once a target has any.
    set(inputs ${ORVEX_FUZZ_DIR}/corpus/${name})
    if(IS_DIRECTORY ${ORVEX_FUZZ_DIR}/regressions/${name})
      list(APPEND inputs ${ORVEX_FUZZ_DIR}/regressions/${name})
    endif()
    add_executable(${target} ${ORVEX_FUZZ_DIR}/${name}_fuzz.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE orvex_core orvex_sim orvex_posix)
    orvex_warnings(${target})
    if(ORVEX_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      # libFuzzer replays the given files once and fails on any finding.
      add_test(NAME fuzz.${name}.regressions
               COMMAND ${target} -runs=0 ${inputs})
    else()
      target_sources(${target} PRIVATE ${ORVEX_FUZZ_DIR}/replay_main.cpp)
      add_test(NAME fuzz.${name}.regressions
               COMMAND ${target} ${inputs})
    endif()
    # Not "unit": the sanitizer presets build only the unit-test executables;
    # the fuzz stage replays these under ASan+UBSan itself.
    set_tests_properties(fuzz.${name}.regressions PROPERTIES LABELS fuzz)
  endforeach()
endif()
