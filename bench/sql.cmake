# SQL over the engine: the same queries on a Paradox table and on a native SQLite table.
add_executable(bench_sql ${CMAKE_CURRENT_SOURCE_DIR}/SqlBench.cpp)
target_link_libraries(bench_sql PRIVATE korvex_engine korvex_options)
