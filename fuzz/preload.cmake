# The Pre-Load File reader: directory, inflated items and their table text (seeds: plf_seed,
# a plain program, over the test data's CSV files; fuzz/text_seed.sh runs it).
korvex_fuzz_target(fuzz_preload_file SOURCE PreLoadFileFuzz.cpp DEPS korvex_preload)
add_executable(plf_seed ${CMAKE_CURRENT_SOURCE_DIR}/PlfSeed.cpp)
target_link_libraries(plf_seed PRIVATE korvex_preload korvex_options)
add_dependencies(fuzz_targets plf_seed)
