# Table window: from OpenTableFile to the first painted rows, small table against a large one.
add_executable(bench_grid_open ${CMAKE_CURRENT_SOURCE_DIR}/GridOpenBench.cpp)
target_link_libraries(bench_grid_open PRIVATE korvex_app korvex_options)
# Table window: "&Autosize columns" on a small table against a large one.
add_executable(bench_autosize ${CMAKE_CURRENT_SOURCE_DIR}/AutoSizeBench.cpp)
target_link_libraries(bench_autosize PRIVATE korvex_app korvex_options)

# Table window: Ctrl+End and Ctrl+Home to the repainted rows, small table against a large one.
add_executable(bench_grid_keys ${CMAKE_CURRENT_SOURCE_DIR}/GridKeysBench.cpp)
target_link_libraries(bench_grid_keys PRIVATE korvex_app korvex_options)

# The incremental search's engine work: typed on an indexed column in a small table against a
# large one, and a walk of an unindexed column against a plain First/Next loop.
add_executable(bench_incsearch ${CMAKE_CURRENT_SOURCE_DIR}/IncSearchBench.cpp)
target_link_libraries(bench_incsearch PRIVATE korvex_engine korvex_options)
