# Benchmarks print figures; they are built with everything else but are not
# tests, so ctest never runs them.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(resolver_bench bench/resolver_bench.cc)
  target_link_libraries(resolver_bench PRIVATE nemra_core nemra_pages benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found: resolver_bench is not built")
endif()
