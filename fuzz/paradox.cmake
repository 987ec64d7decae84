# Paradox readers: the table and blob readers fed one fuzzed .db plus .mb (seeds:
# fuzz/paradox_seed.sh).
korvex_fuzz_target(fuzz_paradox_table SOURCE ParadoxTableFuzz.cpp DEPS korvex_engine)

# The table with its companion files: .px, one secondary pair, .val (seeds:
# fuzz/paradox_companions_seed.sh).
korvex_fuzz_target(fuzz_paradox_companions SOURCE ParadoxCompanionsFuzz.cpp DEPS korvex_engine)

# The network control files PDOXUSRS.LCK and PDOXUSRS.NET.
korvex_fuzz_target(fuzz_paradox_netcontrol SOURCE ParadoxNetControlFuzz.cpp DEPS korvex_engine)
