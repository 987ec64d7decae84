# The text parsers: structure definition texts, CSV import, change scripts and copy scripts,
# each applied to an in-memory table (seeds: fuzz/text_seed.sh).
korvex_fuzz_target(fuzz_structure_text SOURCE StructureTextFuzz.cpp DEPS korvex_structure)
korvex_fuzz_target(fuzz_csv_import SOURCE CsvImportFuzz.cpp DEPS korvex_transfer)
korvex_fuzz_target(fuzz_change_script SOURCE ChangeScriptFuzz.cpp DEPS korvex_transfer)
korvex_fuzz_target(fuzz_copy_script SOURCE CopyScriptFuzz.cpp DEPS korvex_transfer)
