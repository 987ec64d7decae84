// Helpers of the Pre-Load tests: whole-file bytes (and the shared temporary folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace korvex::test {

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t Int32At(const std::string& bytes, size_t offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return static_cast<int32_t>(u);
}

inline void SetInt32At(std::string& bytes, size_t offset, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace korvex::test
