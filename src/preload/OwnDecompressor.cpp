#include "preload/OwnDecompressor.h"

#include <zlib.h>

#include <algorithm>

#include "preload/PlfFile.h"
#include "preload/PreLoadLayout.h"

namespace korvex {

namespace {
constexpr size_t kInputPiece = 4096;
}

EPreLoadDamaged::EPreLoadDamaged(const std::string& detail)
    : Exception(detail.empty() ? std::string(kPlfDamagedText)
                               : std::string(kPlfDamagedText) + "\n\n" + detail) {}

struct TOwnDecompressor::TState {
    z_stream Z{};
    unsigned char Input[kInputPiece];
    bool Initialised = false;
    ~TState() {
        if (Initialised) inflateEnd(&Z);
    }
};

TOwnDecompressor::TOwnDecompressor(std::shared_ptr<const TPlfFile> file, int64_t origin,
                                   int64_t storedLength, int64_t uncompressedLength)
    : m_file(std::move(file)), m_origin(origin), m_stored(storedLength),
      m_size(uncompressedLength) {
    if (m_stored == 0) m_size = 0;  // an empty item has no block
    Restart();
}

void TOwnDecompressor::Restart() {
    m_state = std::make_unique<TState>();
    if (inflateInit(&m_state->Z) != Z_OK) throw Exception("Cannot start decompression");
    m_state->Initialised = true;
    m_consumed = 0;
    m_produced = 0;
    m_ended = m_stored == 0;
}

int64_t TOwnDecompressor::SetPosition(int64_t position) {
    const int64_t target = std::clamp<int64_t>(position, 0, m_size);
    if (target < m_produced) Restart();
    char scrap[4096];
    while (m_produced < target) {
        const auto want = static_cast<size_t>(std::min<int64_t>(sizeof scrap, target - m_produced));
        if (Read(scrap, want) == 0) break;
    }
    return m_produced;
}

TOwnDecompressor::~TOwnDecompressor() = default;

void TOwnDecompressor::FillInput() {
    z_stream& z = m_state->Z;
    if (z.avail_in > 0 || m_consumed >= m_stored) return;
    const size_t want = static_cast<size_t>(std::min<int64_t>(kInputPiece, m_stored - m_consumed));
    if (!m_file->ReadAt(m_origin + m_consumed, m_state->Input, want))
        throw EPreLoadDamaged("The item's data ends early.");
    m_consumed += static_cast<int64_t>(want);
    z.next_in = m_state->Input;
    z.avail_in = static_cast<uInt>(want);
}

size_t TOwnDecompressor::Read(void* buffer, size_t count) {
    const int64_t left = m_size - m_produced;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), left));
    if (count == 0) {
        CheckEnd();
        return 0;
    }
    z_stream& z = m_state->Z;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
    const uInt asked = z.avail_out;
    while (z.avail_out == asked) {
        if (m_ended) throw EPreLoadDamaged("The item is shorter than its entry says.");
        FillInput();
        if (z.avail_in == 0) throw EPreLoadDamaged("The item's compressed data ends early.");
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) m_ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EPreLoadDamaged(z.msg ? z.msg : "Decompression failed.");
    }
    const size_t got = asked - z.avail_out;
    m_produced += static_cast<int64_t>(got);
    return got;
}

// At the declared length the zlib stream must end too: more content is a damaged entry.
void TOwnDecompressor::CheckEnd() {
    z_stream& z = m_state->Z;
    unsigned char probe = 0;
    while (!m_ended) {
        FillInput();
        if (z.avail_in == 0) throw EPreLoadDamaged("The item's compressed data ends early.");
        z.next_out = &probe;
        z.avail_out = 1;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0) throw EPreLoadDamaged("The item is longer than its entry says.");
        if (rc == Z_STREAM_END) m_ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EPreLoadDamaged(z.msg ? z.msg : "Decompression failed.");
    }
}

std::string TOwnDecompressor::ReadAll() {
    std::string out;
    char piece[8192];
    while (size_t n = Read(piece, sizeof piece)) out.append(piece, n);
    return out;
}

}  // namespace korvex
