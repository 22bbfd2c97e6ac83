# Benchmarks are run by hand; CI only builds them.
find_package(benchmark REQUIRED)
file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(b IN LISTS bench_sources)
  get_filename_component(stem ${b} NAME_WE)
  add_executable(${stem} ${b})
  target_link_libraries(${stem} PRIVATE ocel_compiler benchmark::benchmark benchmark::benchmark_main)
endforeach()
