# Cores: table compare (time and peak memory) and Pre-Load File writing against zlib level 9.
add_executable(bench_cores ${CMAKE_CURRENT_SOURCE_DIR}/CoresBench.cpp)
target_link_libraries(bench_cores PRIVATE korvex_transfer korvex_preload korvex_structure korvex_engine ZLIB::ZLIB korvex_options)
