#include "preload/PlfDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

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

int64_t DeflateBest(const TPlfSource& source, const TPlfSink& sink) {
    TDeflater d;
    char in[kPiece];
    unsigned char out[kPiece * 2];
    int64_t total = 0;
    int flush = Z_NO_FLUSH;
    do {
        const size_t got = source(in, sizeof in);
        total += static_cast<int64_t>(got);
        d.Z.next_in = reinterpret_cast<Bytef*>(in);
        d.Z.avail_in = static_cast<uInt>(got);
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            d.Z.next_out = out;
            d.Z.avail_out = sizeof out;
            if (deflate(&d.Z, flush) == Z_STREAM_ERROR) throw Exception("Compression failed");
            const size_t have = sizeof out - d.Z.avail_out;
            if (have > 0) sink(reinterpret_cast<const char*>(out), have);
        } while (d.Z.avail_out == 0);
    } while (flush != Z_FINISH);
    return total;
}

TPlfSource StringSource(std::string_view content) {
    return [content, pos = size_t{0}](char* buffer, size_t count) mutable {
        const size_t n = std::min(count, content.size() - pos);
        std::memcpy(buffer, content.data() + pos, n);
        pos += n;
        return n;
    };
}

std::string DeflateBestToString(std::string_view content) {
    std::string stored;
    DeflateBest(StringSource(content), [&](const char* data, size_t size) { stored.append(data, size); });
    return stored;
}

}  // namespace korvex
