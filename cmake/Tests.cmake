# C++ tests: one GoogleTest executable per subsystem folder under tests/.
find_package(GTest REQUIRED)
include(GoogleTest)
foreach(sub IN LISTS OCEL_SUBSYSTEMS)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(test_sources)
    add_executable(test_${sub} ${test_sources})
    target_link_libraries(test_${sub} PRIVATE ocel_compiler GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(test_${sub} PRIVATE OCEL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
    gtest_discover_tests(test_${sub} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${sub}." DISCOVERY_TIMEOUT 60)
  endif()
endforeach()

# End-to-end tests through the module, with the standard library's unittest. Under a sanitizer
# the interpreter itself is not instrumented: the sanitizer's runtime is preloaded into it, and
# leaks are not looked for (the interpreter keeps much alive until exit by design). The
# ThreadSanitizer build runs only the test of concurrent compiles.
set(OCEL_PYTHON_TEST_ENV)
if(OCEL_SANITIZE OR OCEL_TSAN)
  if(OCEL_SANITIZE)
    set(runtime libasan.so)
    # A runaway allocation fails as it would under the address-space limit of the other builds.
    list(APPEND OCEL_PYTHON_TEST_ENV "ASAN_OPTIONS=detect_leaks=0:soft_rss_limit_mb=4096:allocator_may_return_null=1"
         "UBSAN_OPTIONS=print_stacktrace=1")
  else()
    set(runtime libtsan.so)
    list(APPEND OCEL_PYTHON_TEST_ENV "TSAN_OPTIONS=halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  endif()
  # The C++ runtime goes in with it: the sanitizer finds the real __cxa_throw only in a library
  # loaded before it starts, and the interpreter itself loads none.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE cxx_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND OCEL_PYTHON_TEST_ENV "LD_PRELOAD=${runtime_path}:${cxx_runtime_path}")
endif()
if(OCEL_BUILD_MODULE)
  # The forwarding form of the compile function, built from the binding's own source into a
  # folder of its own so that it never sits beside the shipped module.
  pybind11_add_module(_ocel_compiler_forwarding ${CMAKE_SOURCE_DIR}/tests/binding/forwarding_module.cpp
                      ${CMAKE_SOURCE_DIR}/src/binding/py_ocel_compiler.cpp)
  target_link_libraries(_ocel_compiler_forwarding PRIVATE ocel_compiler)
  set_target_properties(_ocel_compiler_forwarding PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python-tests)
  file(GLOB py_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/python/test_*.py)
  if(OCEL_TSAN)
    set(py_tests ${CMAKE_SOURCE_DIR}/tests/python/test_threads.py)
  endif()
  foreach(t IN LISTS py_tests)
    get_filename_component(stem ${t} NAME_WE)
    add_test(NAME python.${stem}
             COMMAND ${Python_EXECUTABLE} -m unittest -v ${stem}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/python)
    set(env "PYTHONPATH=${CMAKE_BINARY_DIR}/python:${CMAKE_BINARY_DIR}/python-tests:${CMAKE_SOURCE_DIR}/tests/python"
            ${OCEL_PYTHON_TEST_ENV})
    set_tests_properties(python.${stem} PROPERTIES ENVIRONMENT "${env}")
  endforeach()
endif()

# The folders under src/ keep their order: no include points up it.
if(OCEL_BUILD_MODULE AND NOT OCEL_SANITIZE)
  add_test(NAME layers
           COMMAND ${Python_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                   ${CMAKE_SOURCE_DIR}/src ${OCEL_SUBSYSTEMS} binding)
endif()
