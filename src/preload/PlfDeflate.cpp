#include "preload/PlfDeflate.h"

#include <zlib.h>

#include <algorithm>

#include "foundation/Errors.h"

namespace korvex {

namespace {

constexpr size_t kPiece = 4096;

struct TDeflater {
    z_stream Z{};
    TDeflater() {
        if (deflateInit(&Z, Z_BEST_COMPRESSION) != Z_OK) throw Exception("Cannot start compression");
    }
    ~TDeflater() { deflateEnd(&Z); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
};

}  // namespace

void DeflateBest(std::string_view content, const TPlfSink& sink) {
    TDeflater d;
    unsigned char out[kPiece * 2];
    size_t pos = 0;
    int flush = Z_NO_FLUSH;
    do {
        const size_t piece = std::min(kPiece, content.size() - pos);
        d.Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data() + pos));
        d.Z.avail_in = static_cast<uInt>(piece);
        pos += piece;
        flush = pos == content.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            d.Z.next_out = out;
            d.Z.avail_out = sizeof out;
            if (deflate(&d.Z, flush) == Z_STREAM_ERROR) throw Exception("Compression failed");
            const size_t have = sizeof out - d.Z.avail_out;
            if (have > 0) sink(reinterpret_cast<const char*>(out), have);
        } while (d.Z.avail_out == 0);
    } while (flush != Z_FINISH);
}

std::string DeflateBestToString(std::string_view content) {
    std::string stored;
    DeflateBest(content, [&](const char* data, size_t size) { stored.append(data, size); });
    return stored;
}

}  // namespace korvex
