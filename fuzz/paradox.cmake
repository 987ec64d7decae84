# Paradox readers: the table and blob readers fed one fuzzed .db plus .mb (seeds:
# fuzz/paradox_seed.sh).
add_executable(fuzz_paradox_table ${CMAKE_CURRENT_SOURCE_DIR}/ParadoxTableFuzz.cpp)
target_link_libraries(fuzz_paradox_table PRIVATE korvex_engine korvex_options)
target_compile_options(fuzz_paradox_table PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_paradox_table PRIVATE -fsanitize=fuzzer,address,undefined)
