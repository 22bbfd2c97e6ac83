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

# End-to-end tests through the module, with the standard library's unittest.
if(OCEL_BUILD_MODULE AND NOT OCEL_SANITIZE)
  # The forwarding form of the compile function, built from the binding's own source into a
  # folder of its own so that it never sits beside the shipped module.
  pybind11_add_module(_ocel_compiler_forwarding ${CMAKE_SOURCE_DIR}/tests/binding/forwarding_module.cpp
                      ${CMAKE_SOURCE_DIR}/src/binding/py_ocel_compiler.cpp)
  target_link_libraries(_ocel_compiler_forwarding PRIVATE ocel_compiler)
  set_target_properties(_ocel_compiler_forwarding PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python-tests)
  file(GLOB py_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/python/test_*.py)
  foreach(t IN LISTS py_tests)
    get_filename_component(stem ${t} NAME_WE)
    add_test(NAME python.${stem}
             COMMAND ${Python_EXECUTABLE} -m unittest -v ${stem}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/python)
    set_tests_properties(python.${stem} PROPERTIES ENVIRONMENT
      "PYTHONPATH=${CMAKE_BINARY_DIR}/python:${CMAKE_BINARY_DIR}/python-tests:${CMAKE_SOURCE_DIR}/tests/python")
  endforeach()
endif()

# The folders under src/ keep their order: no include points up it.
if(OCEL_BUILD_MODULE AND NOT OCEL_SANITIZE)
  add_test(NAME layers
           COMMAND ${Python_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                   ${CMAKE_SOURCE_DIR}/src ${OCEL_SUBSYSTEMS} binding)
endif()
