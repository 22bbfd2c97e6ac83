# Fuzz targets. With OCEL_FUZZ (clang only) each is a libFuzzer executable, fuzz_<name>; in
# every other build each becomes replay_<name>, which runs the target once over the inputs the
# fuzzers found (fuzz/regressions/<name>/), as the CTest test fuzz.<name>.
set(OCEL_FUZZ_TARGETS compile_ocel waveform elf)
foreach(name IN LISTS OCEL_FUZZ_TARGETS)
  set(source ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzzer.cpp)
  if(OCEL_FUZZ)
    add_executable(fuzz_${name} ${source} ${CMAKE_SOURCE_DIR}/fuzz/BoundedNew.cpp)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ocel_compiler)
  else()
    add_executable(replay_${name} ${source} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp
                   ${CMAKE_SOURCE_DIR}/fuzz/BoundedNew.cpp)
    target_link_libraries(replay_${name} PRIVATE ocel_compiler)
    add_test(NAME fuzz.${name} COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name})
    # Under a sanitizer the address-space limit of the replay cannot hold; its allocator's does.
    set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=2048;TSAN_OPTIONS=halt_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=2048")
  endif()
endforeach()
