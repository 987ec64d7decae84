# dBASE readers: the table, memo and index readers fed one fuzzed table plus memo file
# (seeds: fuzz/dbase_seed.sh).
korvex_fuzz_target(fuzz_dbase_table SOURCE DBaseTableFuzz.cpp DEPS korvex_engine)
