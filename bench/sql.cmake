# SQL over the engine: the same queries on a Paradox table and on a native SQLite table.
add_executable(bench_sql ${CMAKE_CURRENT_SOURCE_DIR}/SqlBench.cpp)
target_link_libraries(bench_sql PRIVATE korvex_engine korvex_options)
# The SQL page: a select from a large table to its first painted rows against opening the
# table, and a script of INSERT statements against an ExecSQL loop.
add_executable(bench_sql_page ${CMAKE_CURRENT_SOURCE_DIR}/SqlPageBench.cpp)
target_link_libraries(bench_sql_page PRIVATE korvex_app korvex_options)
