// Writes seed inputs of fuzz_preload_file: one Pre-Load File per given file, holding that
// file's bytes as its only item, and one holding them all.
// Usage: plf_seed OUT_DIR FILE...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "preload/PreLoadWriter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: plf_seed OUT_DIR FILE...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    korvex::TPreLoadWriter all((out / "all.plf").string());
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string name = std::filesystem::path(argv[i]).filename().string();
        korvex::TPreLoadWriter((out / (name + ".plf")).string()).AddItem(name, bytes);
        all.AddItem(name, bytes);
    }
    return 0;
}
