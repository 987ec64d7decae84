# dBASE driver: table generation, full scan to CSV and appends, timed by bench/dbase_bench.sh
# side by side with GDAL's ogr2ogr and pgdbf.
add_executable(bench_dbase ${CMAKE_CURRENT_SOURCE_DIR}/DBaseBench.cpp)
target_link_libraries(bench_dbase PRIVATE korvex_engine korvex_options)
