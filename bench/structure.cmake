# Structure: adding a field to a table (RestructureTable) against a plain file copy.
add_executable(bench_structure ${CMAKE_CURRENT_SOURCE_DIR}/StructureBench.cpp)
target_link_libraries(bench_structure PRIVATE korvex_transfer korvex_structure korvex_engine korvex_options)
# The structure editor's Apply (with its progress window) against RestructureTable alone.
add_executable(bench_structer ${CMAKE_CURRENT_SOURCE_DIR}/StructerBench.cpp)
target_link_libraries(bench_structer PRIVATE korvex_structure_ui korvex_options)
