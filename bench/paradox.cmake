# Paradox driver: keyed inserts with a secondary index against unkeyed appends, and key
# lookups in a small and a large table; both print the ratio the issue's targets speak of.
add_executable(bench_paradox_index ${CMAKE_CURRENT_SOURCE_DIR}/ParadoxIndexBench.cpp)
target_link_libraries(bench_paradox_index PRIVATE korvex_engine korvex_options)
