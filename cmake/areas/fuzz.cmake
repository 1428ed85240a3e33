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
  # The fuzz build is made for its targets alone, and they link only these
  # files of the core, the simulated platform and the POSIX pieces (the
  # parsers, and what the navigation target's simulated kiosk calls): only
  # these are compiled, as compiling the rest under ASan, UBSan and coverage
  # took two thirds of the build and none of it ran. A target that comes to
  # need another file fails to link naming the symbol it misses: add the
  # file here.
  set(ORVEX_FUZZ_LINKED_SOURCES
      src/core/app/launch_payload.cpp
      src/core/backend/port_holder_check.cpp
      src/core/backend/task_query_text.cpp
      src/core/bridge/command_request.cpp
      src/core/bridge/command_threads.cpp
      src/core/bridge/display_command.cpp
      src/core/bridge/hand_off_limit.cpp
      src/core/bridge/kiosk_navigation.cpp
      src/core/log/fatal_error.cpp
      src/core/log/rate_limited_log.cpp
      src/core/ports/doorbell.cpp
      src/core/ports/folders.cpp
      src/core/prefs/display_prefs.cpp
      src/core/text/utf8.cpp
      src/core/threads/spawner.cpp
      src/core/update/base64.cpp
      src/core/update/minisign.cpp
      src/core/update/release_manifest.cpp
      src/core/update/rfc3339.cpp
      src/core/update/semver.cpp
      src/core/url/command_argument.cpp
      src/core/url/host.cpp
      src/core/url/percent_encoding.cpp
      src/core/url/punycode.cpp
      src/core/url/query_param.cpp
      src/core/url/url.cpp
      src/core/url/url_parser.cpp
      src/platform/posix/idn2_idna.cpp
      src/platform/sim/sim_screens.cpp
      src/platform/sim/sim_system.cpp
      src/platform/sim/sim_trace.cpp
      src/platform/sim/sim_window.cpp
      src/platform/sim/sim_window_shell.cpp)
  list(TRANSFORM ORVEX_FUZZ_LINKED_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  foreach(source IN LISTS ORVEX_FUZZ_LINKED_SOURCES)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "cmake/areas/fuzz.cmake names ${source}, which is gone: name the file that took its place")
    endif()
  endforeach()
  foreach(library orvex_core orvex_sim orvex_posix)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(sources ${library} SOURCES)
    set(linked)
    foreach(source IN LISTS sources)
      if(source IN_LIST ORVEX_FUZZ_LINKED_SOURCES)
        list(APPEND linked ${source})
      endif()
    endforeach()
    set_property(TARGET ${library} PROPERTY SOURCES ${linked})
  endforeach()
  # The programs other than the fuzz targets cannot link against what is
  # left: a plain build of this folder makes the fuzz targets, not them.
  function(orvex_fuzz_only_in_all directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^fuzz_")
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      orvex_fuzz_only_in_all(${subdirectory})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvex_fuzz_only_in_all ${CMAKE_SOURCE_DIR})
  # Coverage for the code under test; the targets link libFuzzer's main.
  foreach(library orvex_core orvex_sim orvex_posix)
    if(TARGET ${library})
      target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endforeach()
  enable_testing()
endif()

if(ORVEX_FUZZ OR ORVEX_BUILD_TESTS)
  if(NOT ORVEX_FUZZ)
    # One file-replaying main, compiled once for all the targets.
    add_library(orvex_fuzz_replay_main OBJECT ${ORVEX_FUZZ_DIR}/replay_main.cpp)
    orvex_warnings(orvex_fuzz_replay_main)
  endif()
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
      target_link_libraries(${target} PRIVATE orvex_fuzz_replay_main)
      add_test(NAME fuzz.${name}.regressions
               COMMAND ${target} ${inputs})
    endif()
    # Not "unit": the sanitizer presets build only the unit-test executables;
    # the fuzz stage replays these under ASan+UBSan itself.
    set_tests_properties(fuzz.${name}.regressions PROPERTIES LABELS fuzz)
  endforeach()
endif()
