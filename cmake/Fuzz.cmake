# Fuzz targets. With OCEL_FUZZ (clang only) each is a libFuzzer executable, fuzz_<name>; in
# every other build each becomes replay_<name>, which runs the target once over the inputs the
# fuzzers found (fuzz/regressions/<name>/), as the CTest test fuzz.<name>.
set(OCEL_FUZZ_TARGETS compile_ocel waveform elf)
foreach(name IN LISTS OCEL_FUZZ_TARGETS)
  set(source ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzzer.cpp)
  if(OCEL_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ocel_compiler)
  else()
    add_executable(replay_${name} ${source} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name} PRIVATE ocel_compiler)
    add_test(NAME fuzz.${name} COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name})
  endif()
endforeach()
