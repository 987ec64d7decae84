#include "engine/paradox/ParadoxBlockCopy.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/EngineError.h"
#include "engine/ValueOps.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

constexpr size_t kWindowBytes = 128 << 10;  // read and written while still in the cache

// Field values are a few bytes long: moved eight at a time inline, not by a library call each.
inline void CopyShort(uint8_t* to, const uint8_t* from, size_t n) {
    for (; n >= 8; n -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    for (; n > 0; --n) *to++ = *from++;
}
inline void ZeroShort(uint8_t* to, size_t n) {
    static constexpr uint8_t kZeros[8] = {};
    for (; n >= 8; n -= 8, to += 8) std::memcpy(to, kZeros, 8);
    for (; n > 0; --n) *to++ = 0;
}

std::optional<std::string> BlobFileOf(const std::string& table) {
    return FindFileNoCase(DirName(table), StemName(table) + ".mb");
}

// The data blocks of a table in chain order, read through a window that grows while the
// chain runs through the file in order (one read per 128 KB) and shrinks to one block
// where it jumps. The chain is checked as the engine checks it.
class TChainReader {
public:
    TChainReader(const TPxFile& file, const TPxHeader& h)
        : m_file(file), m_h(h), m_next(static_cast<uint16_t>(h.FirstBlock())),
          m_seen(static_cast<size_t>(h.FileBlocks()) + 1, false),
          m_maxSpan(std::max<int>(1, static_cast<int>(kWindowBytes / static_cast<size_t>(h.BlockSize())))) {}

    // The next block and its record count; nullptr after the last one.
    const uint8_t* Next(int& count) {
        if (m_next == 0) return nullptr;
        const uint16_t n = m_next;
        if (n > m_h.FileBlocks() || m_seen[n]) m_file.Fail(kErrCorruptFile, "block chain is broken");
        m_seen[n] = true;
        const uint8_t* block = Block(n);
        const int rs = m_h.RecordSize();
        const int add = static_cast<int16_t>(GetLE16(block + 4));
        count = add < 0 ? 0 : add / rs + 1;
        if (add % rs != 0 || count > m_h.RecordsPerBlock())
            m_file.Fail(kErrCorruptFile, "bad record count in data block " + std::to_string(n));
        m_next = GetLE16(block);
        return block;
    }

private:
    const uint8_t* Block(uint16_t n) {
        const size_t bs = static_cast<size_t>(m_h.BlockSize());
        if (n >= m_first && n < m_first + m_blocks) return m_window.data() + (n - m_first) * bs;
        const bool onward = m_blocks > 0 && n == m_first + m_blocks;
        m_blocks = std::min(onward ? std::min(m_blocks * 2, m_maxSpan) : 1, m_h.FileBlocks() - n + 1);
        m_first = n;
        m_window.resize(static_cast<size_t>(m_blocks) * bs);
        m_file.ReadAt(m_h.HeaderSize() + static_cast<uint64_t>(n - 1) * bs, m_window.data(), m_window.size());
        return m_window.data();
    }

    const TPxFile& m_file;
    const TPxHeader& m_h;
    uint16_t m_next;
    std::vector<bool> m_seen;
    const int m_maxSpan;
    std::vector<uint8_t> m_window;
    int m_first = 0;
    int m_blocks = 0;
};

// Packs records into full blocks numbered from 1 and writes them in order, 128 KB at a
// time. Each block's link to the next is written only once the next one is begun, so the
// last block is always still in the buffer when Finish ends the chain there. The buffer is
// used again: the caller writes every byte of a record, the writer the rest of a block.
class TBlockWriter {
public:
    TBlockWriter(TPxFile& file, const TPxHeader& h)
        : m_file(file), m_h(h), m_bs(static_cast<size_t>(h.BlockSize())),
          m_span(std::max<size_t>(1, kWindowBytes / m_bs)), m_per(h.RecordsPerBlock()) {
        for (int i = 0; i < h.KeyFields(); ++i) m_keyBytes += h.Fields[static_cast<size_t>(i)].Bytes;
        m_buffer.resize(m_span * m_bs);
    }

    // Room for one more record; its bytes are the caller's to write.
    uint8_t* NextRecord() {
        if (m_blocks == 0 || m_count == m_per) StartBlock();
        ++m_records;
        return Current() + kPxBlockHead + static_cast<size_t>(m_count++) * static_cast<size_t>(m_h.RecordSize());
    }

    void Finish() {
        if (m_blocks == 0) return;
        EndBlock();
        PutLE16(Current(), 0);
        WriteBuffer();
    }

    int Blocks() const { return m_blocks; }
    int64_t Records() const { return m_records; }
    const std::vector<TPxIndexEntry>& KeyEntries() const { return m_entries; }

private:
    uint8_t* Current() { return m_buffer.data() + m_used - m_bs; }

    void StartBlock() {
        if (m_blocks > 0) EndBlock();
        if (m_blocks + 1 > 0xFFFF) m_file.Fail(kErrValueOutOfRange, "table is full");
        if (m_used == m_buffer.size()) WriteBuffer();
        ++m_blocks;
        m_used += m_bs;
        PutLE16(Current(), m_blocks + 1);
        PutLE16(Current() + 2, m_blocks - 1);
        m_count = 0;
    }

    void EndBlock() {
        const size_t filled = kPxBlockHead + static_cast<size_t>(m_count) * static_cast<size_t>(m_h.RecordSize());
        std::memset(Current() + filled, 0, m_bs - filled);
        PutLE16(Current() + 4, (m_count - 1) * m_h.RecordSize());
        if (m_keyBytes > 0) {
            const char* first = reinterpret_cast<const char*>(Current() + kPxBlockHead);
            m_entries.push_back({std::string(first, static_cast<size_t>(m_keyBytes)),
                                 static_cast<uint16_t>(m_blocks), m_count});
        }
    }

    void WriteBuffer() {
        const int inBuffer = static_cast<int>(m_used / m_bs);
        const uint64_t offset = m_h.HeaderSize() + static_cast<uint64_t>(m_blocks - inBuffer) * m_bs;
        m_file.WriteAt(offset, m_buffer.data(), m_used);
        m_used = 0;
    }

    TPxFile& m_file;
    const TPxHeader& m_h;
    const size_t m_bs;
    const size_t m_span;
    const int m_per;
    int m_keyBytes = 0;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;  // bytes of whole blocks in the buffer
    int m_blocks = 0;
    int m_count = 0;
    int64_t m_records = 0;
    std::vector<TPxIndexEntry> m_entries;
};

}  // namespace

TPxBlockCopy::TPxBlockCopy(const TPxFile& source, TPxHeader old, TPxFile& dest, TPxHeader fresh)
    : m_source(source), m_dest(dest), m_old(std::move(old)), m_new(std::move(fresh)) {
    Plan();
}

void TPxBlockCopy::Plan() {
    if (m_old.Encrypted() || m_new.Encrypted() || m_new.NumRecords() != 0 || m_new.FileBlocks() != 0) return;
    std::vector<bool> kept(m_old.Fields.size(), false);
    for (const TPxField& to : m_new.Fields) {
        const auto from = std::find_if(m_old.Fields.begin(), m_old.Fields.end(),
                                       [&](const TPxField& f) { return SameTextNoCase(f.Name, to.Name); });
        if (from == m_old.Fields.end()) {
            if (to.Code == kPxAutoInc) return;
            continue;
        }
        if (from->Code != to.Code || from->Size != to.Size) return;
        kept[static_cast<size_t>(from - m_old.Fields.begin())] = true;
        m_copyBlobs = m_copyBlobs || IsPxBlobCode(to.Code);
        m_keepSerial = m_keepSerial || to.Code == kPxAutoInc;
        if (!m_pieces.empty() && m_pieces.back().From + m_pieces.back().Bytes == from->Offset &&
            m_pieces.back().To + m_pieces.back().Bytes == to.Offset)
            m_pieces.back().Bytes += to.Bytes;
        else
            m_pieces.push_back({from->Offset, to.Offset, to.Bytes});
    }
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i] && m_copyBlobs && IsPxBlobCode(m_old.Fields[i].Code)) return;  // its values would stay behind in the copy
    if (m_copyBlobs && !BlobFileOf(m_source.Path())) return;
    PlanBlanks();
    m_possible = PlanKeys();
}

// The bytes of the new record that no kept field fills: new fields, blank.
void TPxBlockCopy::PlanBlanks() {
    std::vector<TPiece> filled = m_pieces;
    std::sort(filled.begin(), filled.end(), [](const TPiece& a, const TPiece& b) { return a.To < b.To; });
    int at = 0;
    for (const TPiece& piece : filled) {
        if (piece.To > at) m_blanks.push_back({0, at, piece.To - at});
        at = piece.To + piece.Bytes;
    }
    if (m_new.RecordSize() > at) m_blanks.push_back({0, at, m_new.RecordSize() - at});
}

bool TPxBlockCopy::PlanKeys() const {
    const int keys = m_new.KeyFields();
    if (keys == 0) return true;
    if (keys != m_old.KeyFields() || m_old.Raw[pxh::kSortOrder] != m_new.Raw[pxh::kSortOrder]) return false;
    for (size_t i = 0; i < static_cast<size_t>(keys); ++i)
        if (!SameTextNoCase(m_old.Fields[i].Name, m_new.Fields[i].Name)) return false;
    return true;
}

void TPxBlockCopy::Run(const TProgress& progress) {
    TChainReader reader(m_source, m_old);
    TBlockWriter writer(m_dest, m_new);
    const size_t oldSize = static_cast<size_t>(m_old.RecordSize());
    int count = 0;
    while (const uint8_t* block = reader.Next(count)) {
        for (int i = 0; i < count; ++i) {
            const uint8_t* from = block + kPxBlockHead + static_cast<size_t>(i) * oldSize;
            uint8_t* to = writer.NextRecord();
            for (const TPiece& piece : m_pieces)
                CopyShort(to + piece.To, from + piece.From, static_cast<size_t>(piece.Bytes));
            for (const TPiece& blank : m_blanks) ZeroShort(to + blank.To, static_cast<size_t>(blank.Bytes));
        }
        if (progress) progress(writer.Records());
    }
    writer.Finish();
    m_dest.Sync();

    const uint32_t blocks = static_cast<uint32_t>(writer.Blocks());
    m_new.Set32(pxh::kNumRecords, static_cast<uint32_t>(writer.Records()));
    for (int off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks, pxh::kLastBlock}) m_new.Set16(off, blocks);
    m_new.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    if (m_keepSerial && m_old.AutoInc() > 0) m_new.Set32(pxh::kAutoInc, static_cast<uint32_t>(m_old.AutoInc()));
    m_dest.WriteAt(0, m_new.Raw.data(), m_new.Raw.size());
    m_dest.Sync();

    if (m_new.KeyFields() > 0) WritePxPrimaryIndex(CompanionPath(m_dest.Path(), ".px"), m_new, writer.KeyEntries());
    if (m_copyBlobs) {
        const std::string blobs = CompanionPath(m_dest.Path(), ".mb");
        std::error_code ec;
        std::filesystem::copy_file(*BlobFileOf(m_source.Path()), blobs, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) throw EDBEngineError(kErrWriteFailed, blobs + ": cannot copy the blob file: " + ec.message());
        TPxFile(blobs, TPxFile::TMode::ReadWrite).Sync();
    }
}

}  // namespace korvex
