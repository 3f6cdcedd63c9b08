# Conventions shared by every library folder:
#   tests/test_*.cpp   one GoogleTest executable each; other tests/*.cpp form a support library
#   bench/bench_*.cpp  one Google Benchmark executable each
#   fuzz/fuzz_*.cpp    one libFuzzer target each (VQ_FUZZ builds only)
include(GoogleTest)

# Environment every test runs in: headless GL, offscreen Qt, file-backed audio.
set(VQ_TEST_ENVIRONMENT
  "EGL_PLATFORM=surfaceless"
  "LIBGL_ALWAYS_SOFTWARE=1"
  "QT_QPA_PLATFORM=offscreen"
  "SDL_AUDIODRIVER=disk"
  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# vq_add_tests(prefix [OWN_MAIN] libs...): OWN_MAIN when the support files provide
# main() (Qt tests need an application object first) instead of gtest_main.
function(vq_add_tests prefix)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "OWN_MAIN" "" "")
  set(libs ${ARG_UNPARSED_ARGUMENTS})
  find_package(GTest REQUIRED)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER support EXCLUDE REGEX "/test_[^/]*\\.cpp$")
  set(support_lib "")
  if(support)
    add_library(${prefix}_test_support STATIC ${support})
    set_target_properties(${prefix}_test_support PROPERTIES AUTOMOC ${ARG_OWN_MAIN})
    target_link_libraries(${prefix}_test_support PUBLIC ${libs} GTest::gtest)
    target_include_directories(${prefix}_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set(support_lib ${prefix}_test_support)
    if(ARG_OWN_MAIN)
      # Whole archive: the support library's main must win over any other.
      set(support_lib "$<LINK_LIBRARY:WHOLE_ARCHIVE,${prefix}_test_support>")
    endif()
  endif()
  set(main_lib GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main_lib "")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES AUTOMOC ${ARG_OWN_MAIN})
    target_link_libraries(${exe} PRIVATE ${support_lib} ${libs} GTest::gtest ${main_lib})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${VQ_TEST_ENVIRONMENT}" TIMEOUT 300)
  endforeach()
endfunction()

function(vq_add_benches prefix)
  if(NOT VQ_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_*.cpp)
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${prefix}_${name} ${src})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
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
