#include "engine/paradox/ParadoxBlobFile.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

// docs/formats/paradox.md, "Blob file".
constexpr uint32_t kChunk = 4096;
constexpr uint8_t kHeaderBlock = 0, kWholeBlock = 2, kSubBlock = 3, kFreeBlock = 4;
constexpr uint32_t kWholeHead = 9;        // type, chunks, length, modification number
constexpr uint32_t kSubTable = 12;        // slot table of a sub-allocated block
constexpr uint32_t kSubSlots = 64;
constexpr uint32_t kSubDataStart = 0x15;  // first data paragraph (16-byte units)
constexpr uint32_t kSubThreshold = 2048;  // larger values take whole blocks
constexpr uint32_t kGraphicPrefix = 8;
constexpr uint64_t kModNrOffset = 3;      // header block: the modification number (u16)


bool IsTextBlob(uint8_t code) { return code == kPxMemo || code == kPxFmtMemo; }

TValue MakeValue(uint8_t code, std::string bytes) {
    return IsTextBlob(code) ? TValue::Text(std::move(bytes)) : TValue::Bytes(std::move(bytes));
}

}  // namespace

TPxBlobFile::TPxBlobFile(TPxFile file) : m_file(std::move(file)) {
    const uint64_t size = m_file.Size();
    if (size < kChunk) m_file.Fail(kErrCorruptFile, "blob file is truncated");
    uint8_t type = 0xFF;
    m_file.ReadAt(0, &type, 1);
    if (type != kHeaderBlock) m_file.Fail(kErrCorruptFile, "not a blob file");
    m_chunks = static_cast<uint32_t>(std::min<uint64_t>(size / kChunk, 0xFFFFFF));
    m_stamp = ReadStamp();
}

TPxBlobFile::TStamp TPxBlobFile::ReadStamp() const {
    uint8_t b[2];
    m_file.ReadAt(kModNrOffset, b, 2);
    return {m_file.Size(), GetLE16(b)};
}

// Every value another writer stores bumps the modification number first, and every chunk it
// adds grows the file; the space it frees stays unknown here, which only leaves it unused.
void TPxBlobFile::CatchUp() {
    const TStamp now = ReadStamp();
    if (now == m_stamp) return;
    m_scanned = false;
    m_free.clear();
    m_subs.clear();
    m_subRoom.clear();
    m_chunks = static_cast<uint32_t>(std::min<uint64_t>(now.Size / kChunk, 0xFFFFFF));
    m_stamp = now;
}

void TPxBlobFile::CreateEmpty(const std::string& path, uint32_t key) {
    std::vector<uint8_t> head(kChunk, 0);
    const uint8_t fixed[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                             0x00, 0x10, 0x00, 0x10, 0x10, 0x40, 0x00, 0x00, 0x08};
    std::memcpy(head.data(), fixed, sizeof fixed);
    TPxFile file(path, TPxFile::TMode::Create);
    file.SetCipher(TPxCipher::ForBlob(key));
    file.WriteAt(0, head.data(), head.size());
}

TValue TPxBlobFile::Read(const TPxField& f, const uint8_t* p) const {
    const uint32_t leader = static_cast<uint32_t>(f.Bytes - 10);
    const uint32_t ref = GetLE32(p + leader);
    const uint32_t length = GetLE32(p + leader + 4);
    if (length == 0) return TValue();
    if (length <= leader) return MakeValue(f.Code, std::string(reinterpret_cast<const char*>(p), length));
    std::string data = ReadStored(ref & 0xFFFFFF00u, ref & 0xFFu, length);
    if (f.Code == kPxGraphic && data.size() >= kGraphicPrefix) data.erase(0, kGraphicPrefix);
    return MakeValue(f.Code, std::move(data));
}

std::string TPxBlobFile::ReadStored(uint32_t offset, uint32_t index, uint32_t length) const {
    const uint64_t size = m_file.Size();
    if (offset == 0 || offset % kChunk != 0 || offset + static_cast<uint64_t>(kChunk) > size)
        m_file.Fail(kErrCorruptFile, "bad blob pointer");
    uint8_t head[kSubTable + kSubSlots * 5];
    m_file.ReadAt(offset, head, sizeof head);
    if (head[0] == kWholeBlock) {
        const uint64_t room = static_cast<uint64_t>(std::max<uint32_t>(1, GetLE16(head + 1))) * kChunk - kWholeHead;
        if (index != 0xFF || GetLE32(head + 3) != length || length > room ||
            offset + kWholeHead + static_cast<uint64_t>(length) > size)
            m_file.Fail(kErrCorruptFile, "bad blob pointer");
        std::string data(length, '\0');
        m_file.ReadAt(offset + kWholeHead, data.data(), length);
        return data;
    }
    if (head[0] != kSubBlock || index >= kSubSlots) m_file.Fail(kErrCorruptFile, "bad blob pointer");
    const uint8_t* slot = head + kSubTable + index * 5;
    const uint32_t start = slot[0] * 16u;
    if (slot[0] == 0 || slot[1] == 0 || (slot[1] - 1u) * 16u + slot[4] != length || start + length > kChunk)
        m_file.Fail(kErrCorruptFile, "bad blob pointer");
    std::string data(length, '\0');
    m_file.ReadAt(offset + start, data.data(), length);
    return data;
}

void TPxBlobFile::Write(const TPxField& f, const TValue& v, uint8_t* p) {
    std::memset(p, 0, static_cast<size_t>(f.Bytes));
    if (v.IsNull()) return;
    if (v.Kind() != TValueKind::Text && v.Kind() != TValueKind::Bytes)
        throw EDBEngineError(kErrInvalidRequest, "Field '" + f.Name + "': value of the wrong kind");
    std::string data = v.AsBytes();
    if (data.empty()) return;  // an empty blob is a null
    const uint32_t leader = static_cast<uint32_t>(f.Bytes - 10);
    std::memcpy(p, data.data(), std::min<size_t>(leader, data.size()));
    if (f.Code == kPxGraphic && data.size() > leader) {
        uint8_t prefix[kGraphicPrefix];
        PutLE32(prefix, 1);
        PutLE32(prefix + 4, static_cast<uint32_t>(data.size()));
        data.insert(0, reinterpret_cast<const char*>(prefix), kGraphicPrefix);
    }
    if (data.size() > 0x7FFFFFF0u)
        throw EDBEngineError(kErrValueOutOfRange, "Field '" + f.Name + "': value too large");
    const auto length = static_cast<uint32_t>(data.size());
    uint32_t ref = 0;
    uint16_t modNr = 0;
    if (length > leader) {
        modNr = NextModNr();
        ref = length > kSubThreshold ? WriteWhole(data, modNr) : WriteSub(data, modNr);
    }
    PutLE32(p + leader, ref);
    PutLE32(p + leader + 4, length);
    PutLE16(p + leader + 8, modNr);
}

void TPxBlobFile::Free(const TPxField& f, const uint8_t* p) {
    const uint32_t leader = static_cast<uint32_t>(f.Bytes - 10);
    const uint32_t ref = GetLE32(p + leader);
    const uint32_t length = GetLE32(p + leader + 4);
    if (length <= leader || ref == 0) return;
    const uint32_t offset = ref & 0xFFFFFF00u;
    if (offset % kChunk != 0 || offset / kChunk >= m_chunks) return;  // nothing of ours to free
    Scan();
    uint8_t head[3];
    m_file.ReadAt(offset, head, 3);
    if (head[0] == kWholeBlock && (ref & 0xFF) == 0xFF) FreeRun(offset / kChunk, std::max<uint32_t>(1, GetLE16(head + 1)));
    else if (head[0] == kSubBlock && (ref & 0xFF) < kSubSlots) FreeSub(offset / kChunk, ref & 0xFF);
}

uint16_t TPxBlobFile::NextModNr() {
    uint8_t b[2];
    m_file.ReadAt(kModNrOffset, b, 2);
    const uint16_t next = static_cast<uint16_t>(GetLE16(b) + 1);
    PutLE16(b, next);
    m_file.WriteAt(kModNrOffset, b, 2);
    m_stamp.ModNr = next;
    return next;
}

// Walks the block headers once, learning free runs and sub-allocated blocks.
void TPxBlobFile::Scan() {
    if (m_scanned) return;
    m_chunks = static_cast<uint32_t>(m_file.Size() / kChunk);
    for (uint32_t c = 1; c < m_chunks;) {
        uint8_t head[3];
        m_file.ReadAt(static_cast<uint64_t>(c) * kChunk, head, 3);
        const uint32_t count = std::clamp<uint32_t>(GetLE16(head + 1), 1, m_chunks - c);
        if (head[0] == kFreeBlock) m_free.push_back({c, count});
        if (head[0] == kSubBlock) {
            m_subs.push_back(c);
            m_subRoom.push_back(-1);
        }
        c += head[0] == kSubBlock ? 1 : count;
    }
    m_scanned = true;
}

uint32_t TPxBlobFile::TakeChunks(uint32_t count) {
    Scan();
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        if (it->Count < count) continue;
        const uint32_t chunk = it->Chunk;
        if (it->Count == count) {
            m_free.erase(it);
        } else {
            it->Chunk += count;
            it->Count -= count;
            uint8_t rest[3] = {kFreeBlock};
            PutLE16(rest + 1, it->Count);
            m_file.WriteAt(static_cast<uint64_t>(it->Chunk) * kChunk, rest, 3);
        }
        return chunk;
    }
    const uint32_t chunk = m_chunks;
    m_chunks += count;
    m_file.Truncate(static_cast<uint64_t>(m_chunks) * kChunk);
    m_stamp.Size = static_cast<uint64_t>(m_chunks) * kChunk;
    return chunk;
}

uint32_t TPxBlobFile::WriteWhole(const std::string& data, uint16_t modNr) {
    const auto length = static_cast<uint32_t>(data.size());
    const uint32_t count = (length + kWholeHead + kChunk - 1) / kChunk;
    if (count > 0xFFFF) throw EDBEngineError(kErrValueOutOfRange, m_file.Path() + ": blob too large");
    const uint32_t chunk = TakeChunks(count);
    std::vector<uint8_t> block(static_cast<size_t>(count) * kChunk, 0);
    block[0] = kWholeBlock;
    PutLE16(block.data() + 1, count);
    PutLE32(block.data() + 3, length);
    PutLE16(block.data() + 7, modNr);
    std::memcpy(block.data() + kWholeHead, data.data(), length);
    m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk, block.data(), block.size());
    return chunk * kChunk + 0xFF;
}

uint32_t TPxBlobFile::WriteSub(const std::string& data, uint16_t modNr) {
    Scan();
    const auto length = static_cast<uint32_t>(data.size());
    const uint32_t paras = (length + 15) / 16;
    std::vector<uint8_t> block(kChunk);
    for (size_t k = 0; k < m_subs.size(); ++k) {
        const uint32_t chunk = m_subs[k];
        if (m_subRoom[k] >= 0 && static_cast<uint32_t>(m_subRoom[k]) < paras) continue;  // known too full
        m_file.ReadAt(static_cast<uint64_t>(chunk) * kChunk, block.data(), kChunk);
        uint32_t end = kSubDataStart;
        int freeSlot = -1;
        for (uint32_t i = 0; i < kSubSlots; ++i) {
            const uint8_t* s = block.data() + kSubTable + i * 5;
            if (s[0] == 0) freeSlot = static_cast<int>(i);
            else end = std::max<uint32_t>(end, s[0] + s[1]);
        }
        if (freeSlot < 0 || end + paras > kChunk / 16) {
            m_subRoom[k] = freeSlot < 0 ? 0 : static_cast<int>(kChunk / 16 - end);
            continue;
        }
        m_subRoom[k] = -1;
        uint8_t* s = block.data() + kSubTable + freeSlot * 5;
        s[0] = static_cast<uint8_t>(end);
        s[1] = static_cast<uint8_t>(paras);
        PutLE16(s + 2, modNr);
        s[4] = static_cast<uint8_t>(length % 16 == 0 ? 16 : length % 16);
        std::memcpy(block.data() + end * 16, data.data(), length);
        // Data first, then the slot that makes it visible.
        m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk + end * 16, data.data(), length);
        m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk + kSubTable + freeSlot * 5, s, 5);
        return chunk * kChunk + static_cast<uint32_t>(freeSlot);
    }
    const uint32_t chunk = TakeChunks(1);
    std::vector<uint8_t> fresh(kChunk, 0);
    fresh[0] = kSubBlock;
    PutLE16(fresh.data() + 1, 1);
    m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk, fresh.data(), kChunk);
    m_subs.push_back(chunk);
    m_subRoom.push_back(-1);
    return WriteSub(data, modNr);
}

void TPxBlobFile::FreeRun(uint32_t chunk, uint32_t count) {
    count = std::min(count, m_chunks - chunk);
    uint8_t head[3] = {kFreeBlock};
    PutLE16(head + 1, count);
    m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk, head, 3);
    m_free.push_back({chunk, count});
}

// Clears the slot and moves the remaining values together so the free space is one piece.
void TPxBlobFile::FreeSub(uint32_t chunk, uint32_t index) {
    const auto known = std::find(m_subs.begin(), m_subs.end(), chunk);
    if (known != m_subs.end()) m_subRoom[static_cast<size_t>(known - m_subs.begin())] = -1;
    std::vector<uint8_t> block(kChunk), packed(kChunk, 0);
    m_file.ReadAt(static_cast<uint64_t>(chunk) * kChunk, block.data(), kChunk);
    std::memcpy(packed.data(), block.data(), kSubTable + kSubSlots * 5);
    std::memset(packed.data() + kSubTable + index * 5, 0, 5);
    uint32_t at = kSubDataStart;
    for (uint32_t i = 0; i < kSubSlots; ++i) {
        uint8_t* s = packed.data() + kSubTable + i * 5;
        if (s[0] == 0 || s[0] + s[1] > kChunk / 16 || at + s[1] > kChunk / 16) {
            std::memset(s, 0, 5);
            continue;
        }
        std::memcpy(packed.data() + at * 16, block.data() + s[0] * 16, s[1] * 16u);
        s[0] = static_cast<uint8_t>(at);
        at += s[1];
    }
    m_file.WriteAt(static_cast<uint64_t>(chunk) * kChunk, packed.data(), kChunk);
}

}  // namespace korvex
