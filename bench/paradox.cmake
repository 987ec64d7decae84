# Paradox driver: appends, full scan to CSV and opening cost, side by side with pxlib (libpx),
# timed by bench/paradox_bench.sh. Built only where pkg-config finds pxlib.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_PXLIB IMPORTED_TARGET pxlib)
endif()
if(BENCH_PXLIB_FOUND)
  add_executable(bench_paradox ${CMAKE_CURRENT_SOURCE_DIR}/ParadoxBench.cpp)
  target_link_libraries(bench_paradox PRIVATE korvex_engine korvex_options PkgConfig::BENCH_PXLIB)
else()
  message(STATUS "pxlib not found: bench_paradox is not built")
endif()

# Paradox driver: keyed inserts with a secondary index against unkeyed appends, and key
# lookups in a small and a large table; both print the ratio the issue's targets speak of.
add_executable(bench_paradox_index ${CMAKE_CURRENT_SOURCE_DIR}/ParadoxIndexBench.cpp)
target_link_libraries(bench_paradox_index PRIVATE korvex_engine korvex_options)
