# dBASE readers: the table, memo and index readers fed one fuzzed table plus memo file.
add_executable(fuzz_dbase_table ${CMAKE_CURRENT_SOURCE_DIR}/DBaseTableFuzz.cpp)
target_link_libraries(fuzz_dbase_table PRIVATE korvex_engine korvex_options)
target_compile_options(fuzz_dbase_table PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_dbase_table PRIVATE -fsanitize=fuzzer,address,undefined)
