# Helpers shared by the areas of the tree.

# telvik_system_sources(file...): adds sources of the system's own modules
# (app/, display/, techmode/) to both editions.
function(telvik_system_sources)
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TELVIK_SYSTEM_SOURCES ${abs})
  endforeach()
endfunction()

# telvik_system_libraries(lib...): libraries both editions link.
function(telvik_system_libraries)
  set_property(GLOBAL APPEND PROPERTY TELVIK_SYSTEM_LIBS ${ARGN})
endfunction()

# Builds telvik_system_tech (TELVIK_TECHNOLOGICAL=1) and telvik_system_oper (=0)
# from the collected sources. Programs and tests link one of them.
function(telvik_add_editions)
  get_property(srcs GLOBAL PROPERTY TELVIK_SYSTEM_SOURCES)
  get_property(libs GLOBAL PROPERTY TELVIK_SYSTEM_LIBS)
  if(NOT srcs)
    return()
  endif()
  foreach(ed tech oper)
    if(ed STREQUAL "tech")
      set(flag 1)
    else()
      set(flag 0)
    endif()
    add_library(telvik_system_${ed} STATIC ${srcs})
    target_compile_definitions(telvik_system_${ed} PUBLIC TELVIK_TECHNOLOGICAL=${flag})
    target_include_directories(telvik_system_${ed} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(telvik_system_${ed} PUBLIC ${libs})
  endforeach()
endfunction()

# The environment of every test: the offscreen Qt platform and, in sanitized
# builds, the leak suppressions for libraries outside the project (fontconfig
# keeps its caches until exit) and stack traces in UBSan's reports. Tests
# start through `env` with it, so the listing of a test program at build time
# gets it too.
set(TELVIK_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
if(TELVIK_SANITIZE)
  list(APPEND TELVIK_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# Under ThreadSanitizer, the allocations and copies that Qt's own pooled
# threads make inside Qt (built without the sanitizer) are not checked: the
# sanitizer cannot see Qt's synchronisation there and reports them falsely.
if(TELVIK_TSAN)
  list(APPEND TELVIK_TEST_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")
endif()

# Test programs whose code runs helper threads: the graph's parallel paint,
# the bench's records rendered in parallel in cyclic runs, the measuring of
# transform plans. They carry the label "threads"; the target thread_tests
# builds them (the ThreadSanitizer run, scripts/test-tsan.sh).
set(TELVIK_THREAD_TEST_PROGRAMS
  analysis_tests analysis_plan_spawn_faults app_test_fft app_test_acq app_test_analysis_menu qtview_graph
  qtview_spectrum zorvex_bench)
add_custom_target(thread_tests)

# telvik_test_environment(target): runs the target's tests in that environment,
# each test process with its own directory of EEPROM images.
function(telvik_test_environment target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;${TELVIK_TEST_ENVIRONMENT};sh;${CMAKE_SOURCE_DIR}/tests/run-isolated.sh")
endfunction()

# telvik_add_gtest(name SOURCES file... LIBS lib...): one GoogleTest program under CTest.
function(telvik_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Tests that start the Qt view carry the label "qt", the others "headless".
  set(labels headless)
  if("uil_qt" IN_LIST T_LIBS)
    set(labels qt)
  endif()
  if(name IN_LIST TELVIK_THREAD_TEST_PROGRAMS)
    # One label per test (the discovered tests take no list): "headless-threads"
    # or "qt-threads", which -L headless, -L qt and -L threads all match.
    string(APPEND labels "-threads")
    add_dependencies(thread_tests ${name})
  endif()
  telvik_test_environment(${name})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS ${labels} DISCOVERY_TIMEOUT 60)
endfunction()

# telvik_add_benchmark(name SOURCES file... LIBS lib...): one Google Benchmark program.
function(telvik_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# telvik_program_libraries(lib...): extra libraries of the two programs only
# (the Qt view, the bench glue).
function(telvik_program_libraries)
  set_property(GLOBAL APPEND PROPERTY TELVIK_PROGRAM_LIBS ${ARGN})
endfunction()

# telvik_test_libraries(lib...): extra libraries of the headless system tests
# (the headless driver of the user-interface core, the bench's test interface).
function(telvik_test_libraries)
  set_property(GLOBAL APPEND PROPERTY TELVIK_TEST_LIBS ${ARGN})
endfunction()
