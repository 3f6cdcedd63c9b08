# Conventions shared by every library folder:
#   tests/test_*.cpp   GoogleTest sources, one binary per folder; other tests/*.cpp form a support library
#   bench/bench_*.cpp  one Google Benchmark executable each
#   fuzz/fuzz_*.cpp    one libFuzzer target each (VQ_FUZZ builds only)
include(GoogleTest)

# vq_unity(target): compiles the target's sources in batches of VQ_UNITY_BATCH
# (see VQ_UNITY). Sources in one batch share a translation unit: names local to
# a file (anonymous namespaces, static functions) must not clash with another
# file's. Sources with their own compile definitions, options or include
# folders compile alone.
function(vq_unity target)
  if(VQ_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VQ_UNITY_BATCH})
  endif()
endfunction()

# vq_test_code_optimisation(target): the tests' own code (cases, fixtures,
# drivers) compiles at VQ_TEST_CODE_LEVEL, -O1 unless the calling directory
# sets it: a sixth less compile time than -O2 for code whose speed nobody
# measures. The code under test keeps the build's level.
function(vq_test_code_optimisation target)
  if(NOT VQ_TEST_CODE_LEVEL)
    set(VQ_TEST_CODE_LEVEL -O1)
  endif()
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE ${VQ_TEST_CODE_LEVEL})
  endif()
endfunction()

# Environment every test runs in: headless GL, offscreen Qt, file-backed audio,
# sanitizer settings. ctest reads this file with the test lists and its
# processes (the tests) inherit what it sets.
set(VQ_TEST_ENVIRONMENT_FILE ${CMAKE_BINARY_DIR}/vq_test_environment.cmake)
file(WRITE ${VQ_TEST_ENVIRONMENT_FILE} [=[
set(ENV{EGL_PLATFORM} "surfaceless")
set(ENV{LIBGL_ALWAYS_SOFTWARE} "1")
set(ENV{QT_QPA_PLATFORM} "offscreen")
set(ENV{SDL_AUDIODRIVER} "disk")
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=1")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
]=])
# Program builds also load Qt: its list goes after the engine's.
set(VQ_TSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/scripts/tsan.supp)
if(NOT VQ_ENGINE_ONLY)
  set(VQ_TSAN_SUPPRESSIONS ${CMAKE_BINARY_DIR}/tsan-program.supp)
  file(READ ${CMAKE_SOURCE_DIR}/scripts/tsan.supp vq_tsan_engine)
  file(READ ${CMAKE_SOURCE_DIR}/scripts/tsan-qt.supp vq_tsan_qt)
  file(WRITE ${VQ_TSAN_SUPPRESSIONS} "${vq_tsan_engine}${vq_tsan_qt}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/scripts/tsan.supp ${CMAKE_SOURCE_DIR}/scripts/tsan-qt.supp)
endif()
file(APPEND ${VQ_TEST_ENVIRONMENT_FILE} "set(ENV{TSAN_OPTIONS} \"suppressions=${VQ_TSAN_SUPPRESSIONS}\")\n")

# vq_add_tests(prefix [OWN_MAIN] [PRECOMPILE headers...] libs...): OWN_MAIN when
# the support files provide main() (Qt tests need an application object first;
# it calls vq_testing::selectTestsOfSource) instead of the shared test main;
# PRECOMPILE names heavy system headers most test sources include, parsed once
# per binary (project headers stay out: a change to one would rebuild them all).
#
# A folder's test sources link into one binary, ${prefix}_tests: linking one
# binary per source cost more than compiling them. ctest still runs each
# source's cases in a process of their own, under the source's name
# (VQ_TEST_SOURCE picks them). Sources whose cases need a fresh process each
# (first device enumeration, process-wide hooks) say so with the line
# "// ctest: one process per case" and link into ${prefix}_tests_isolated,
# whose cases ctest lists and runs one by one.
function(vq_add_tests prefix)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "OWN_MAIN" "" "PRECOMPILE")
  set(libs ${ARG_UNPARSED_ARGUMENTS})
  find_package(GTest REQUIRED)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER support EXCLUDE REGEX "/test_[^/]*\\.cpp$")
  set(support_lib "")
  if(support)
    add_library(${prefix}_test_support STATIC ${support})
    set_target_properties(${prefix}_test_support PROPERTIES AUTOMOC ${ARG_OWN_MAIN})
    vq_unity(${prefix}_test_support)
    target_link_libraries(${prefix}_test_support PUBLIC ${libs} GTest::gtest PRIVATE vq_test_selection)
    target_include_directories(${prefix}_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    vq_test_code_optimisation(${prefix}_test_support)
    set(support_lib ${prefix}_test_support)
    if(ARG_OWN_MAIN)
      # Whole archive: the support library's main must win over any other.
      set(support_lib "$<LINK_LIBRARY:WHOLE_ARCHIVE,${prefix}_test_support>")
    endif()
  endif()
  set(main_lib $<LINK_ONLY:vq_test_main>)
  if(ARG_OWN_MAIN)
    set(main_lib "")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${VQ_TEST_ENVIRONMENT_FILE})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
  set(shared "")
  set(isolated "")
  foreach(src ${tests})
    file(STRINGS ${src} per_case REGEX "^// ctest: one process per case" LIMIT_COUNT 1)
    if(per_case)
      list(APPEND isolated ${src})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  foreach(kind shared isolated)
    if(NOT ${kind})
      continue()
    endif()
    set(exe ${prefix}_tests)
    if(kind STREQUAL "isolated")
      set(exe ${prefix}_tests_isolated)
    endif()
    add_executable(${exe} ${${kind}})
    set_target_properties(${exe} PROPERTIES AUTOMOC ${ARG_OWN_MAIN})
    vq_unity(${exe})
    target_link_libraries(${exe} PRIVATE ${support_lib} ${libs} GTest::gtest ${main_lib} $<LINK_ONLY:vq_test_selection>)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    vq_test_code_optimisation(${exe})
    # Both test programs of a library parse the same headers with the same flags.
    if(kind STREQUAL "isolated" AND TARGET ${prefix}_tests)
      target_precompile_headers(${exe} REUSE_FROM ${prefix}_tests)
    else()
      target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> ${ARG_PRECOMPILE})
    endif()
  endforeach()
  foreach(src ${shared})
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME ${prefix}_${name} COMMAND ${prefix}_tests)
    set_tests_properties(${prefix}_${name} PROPERTIES ENVIRONMENT "VQ_TEST_SOURCE=${name}" TIMEOUT 900)
  endforeach()
  if(isolated)
    gtest_discover_tests(${prefix}_tests_isolated DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# vq_add_benches(prefix libs... [PRECOMPILE headers...]): PRECOMPILE as for
# vq_add_tests. A folder's benchmarks are one executable each, so the first one
# parses the heavy headers and the rest reuse what it parsed. They are built by
# the `benchmarks` target, not by default: the tests never run them, and a
# cold build spends a sixth of its time on them.
function(vq_add_benches prefix)
  if(NOT VQ_BENCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PRECOMPILE")
  find_package(benchmark REQUIRED)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_*.cpp)
  set(host "")
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${prefix}_${name} EXCLUDE_FROM_ALL ${src})
    add_dependencies(benchmarks ${prefix}_${name})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} benchmark::benchmark
                          benchmark::benchmark_main)
    # The references some benchmarks link bring -pthread in their compile
    # flags; clang refuses a precompiled header made without it.
    target_compile_options(${prefix}_${name} PRIVATE -pthread)
    if(host)
      target_precompile_headers(${prefix}_${name} REUSE_FROM ${host})
    else()
      set(host ${prefix}_${name})
      target_precompile_headers(${host} PRIVATE <benchmark/benchmark.h> ${ARG_PRECOMPILE})
    endif()
  endforeach()
endfunction()

function(vq_add_fuzzers prefix)
  if(NOT VQ_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${prefix}_${name} ${src})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARGN})
    target_link_options(${prefix}_${name} PRIVATE -fsanitize=fuzzer,address)
    set_target_properties(${prefix}_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  endforeach()
endfunction()
