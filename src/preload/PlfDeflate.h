// Compression of Pre-Load items: zlib format (RFC 1950, header and Adler-32 trailer) at
// level 9, the content read in 4096-byte pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvex {

// Fills the buffer with up to `count` content bytes; 0 at the end.
using TPlfSource = std::function<size_t(char* buffer, size_t count)>;
using TPlfSink = std::function<void(const char* data, size_t size)>;

// Compresses the source and hands the stored bytes to `sink` piece by piece; answers the
// number of content bytes read.
int64_t DeflateBest(const TPlfSource& source, const TPlfSink& sink);
TPlfSource StringSource(std::string_view content);
std::string DeflateBestToString(std::string_view content);

}  // namespace korvex
