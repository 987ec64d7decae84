// Compression of Pre-Load items: zlib format (RFC 1950, header and Adler-32 trailer) at
// level 9, fed in 4096-byte pieces.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvex {

using TPlfSink = std::function<void(const char* data, size_t size)>;

// Compresses `content` and hands the stored bytes to `sink` piece by piece.
void DeflateBest(std::string_view content, const TPlfSink& sink);
std::string DeflateBestToString(std::string_view content);

}  // namespace korvex
