#include "engine/dbase/DBaseMemoFile.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseBytes.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

constexpr uint32_t kMemoHeaderSize = 512;      // dbase.md "Memo files"
constexpr char kDbt4Lead[4] = {'\xFF', '\xFF', '\x08', '\x00'};  // dbase.md "dBASE IV memo block"
constexpr size_t kMemoLeadSize = 8;

bool HasDbt4Lead(const char* p) {
    return p[0] == kDbt4Lead[0] && p[1] == kDbt4Lead[1] && p[2] == kDbt4Lead[2] && p[3] == kDbt4Lead[3];
}

}  // namespace

TDBaseMemoFile::TDBaseMemoFile(const std::string& path, TMemoKind kind, bool writable)
    : m_file(path, writable ? TDBaseFile::TMode::ReadWrite : TDBaseFile::TMode::Read), m_kind(kind) {
    std::string head(kMemoHeaderSize, '\0');
    const size_t got = m_file.ReadSome(0, head.data(), head.size());
    if (got < 24) throw EDBEngineError(kErrCorruptFile, "Memo file " + path + " is damaged: no header");
    if (kind == TMemoKind::Fpt) {
        m_blockSize = GetU32BE(&head[4]) & 0xFFFF;  // u16 BE @6
    } else if (kind == TMemoKind::Dbt4) {
        m_blockSize = GetLE16(head, 20);
        if (m_blockSize == 0) m_blockSize = 512;
    }
    if (m_blockSize == 0)
        throw EDBEngineError(kErrCorruptFile, "Memo file " + path + " is damaged: block size 0");
}

void TDBaseMemoFile::Create(const std::string& path, TMemoKind kind, const std::string& dbfStem) {
    TDBaseFile file(path, TDBaseFile::TMode::Create);
    std::string head(kMemoHeaderSize, '\0');
    if (kind == TMemoKind::Fpt) {
        PutU32BE(&head[0], kMemoHeaderSize / 64);
        PutU32BE(&head[4], 64);
    } else {
        PutLE32(head, 0, 1);
        if (kind == TMemoKind::Dbt4) {
            head.replace(8, std::min<size_t>(dbfStem.size(), 8), dbfStem.substr(0, 8));
            PutLE16(head, 20, 512);
        }
    }
    file.WriteAt(0, head);
}

void TDBaseMemoFile::Damaged(uint32_t block, const std::string& what) const {
    throw EDBEngineError(kErrCorruptFile, "Memo file " + Path() + " is damaged: block " +
                                              std::to_string(block) + " " + what);
}

std::string TDBaseMemoFile::Read(uint32_t block) const {
    const uint64_t size = m_file.Size();
    const uint64_t at = static_cast<uint64_t>(block) * m_blockSize;
    if (at + 1 > size) Damaged(block, "lies beyond the end of the file");
    char lead[kMemoLeadSize] = {};
    const size_t got = m_file.ReadSome(at, lead, sizeof lead);
    uint64_t length = 0;
    if (m_kind == TMemoKind::Fpt || (got == kMemoLeadSize && HasDbt4Lead(lead))) {
        if (got < kMemoLeadSize) Damaged(block, "is cut short");
        length = m_kind == TMemoKind::Fpt ? GetU32BE(lead + 4) : GetLE32(lead + 4) - kMemoLeadSize;
        if (m_kind != TMemoKind::Fpt && GetLE32(lead + 4) < kMemoLeadSize) Damaged(block, "has a bad length");
        if (at + kMemoLeadSize + length > size) Damaged(block, "is longer than the file");
        std::string data(length, '\0');
        m_file.ReadAt(at + kMemoLeadSize, data.data(), data.size());
        return data;
    }
    // dBASE III: text up to the first 0x1A.
    std::string data;
    std::string chunk(512, '\0');
    for (uint64_t pos = at; pos < size; pos += chunk.size()) {
        const size_t n = m_file.ReadSome(pos, chunk.data(), chunk.size());
        const size_t end = chunk.find('\x1A');
        if (end < n) return data.append(chunk, 0, end);
        data.append(chunk, 0, n);
    }
    return data;
}

uint32_t TDBaseMemoFile::BlocksFor(size_t dataLength) const {
    const size_t extra = m_kind == TMemoKind::Dbt3 ? 2 : kMemoLeadSize;
    return static_cast<uint32_t>((dataLength + extra + m_blockSize - 1) / m_blockSize);
}

uint32_t TDBaseMemoFile::BlocksUsed(uint32_t block) const {
    try {
        return BlocksFor(Read(block).size());
    } catch (const EDBEngineError&) {
        return 0;  // a damaged old value is not reused, only left behind
    }
}

uint32_t TDBaseMemoFile::NextFreeBlock() const {
    std::string head(8, '\0');
    m_file.ReadAt(0, head.data(), head.size());
    return m_kind == TMemoKind::Fpt ? GetU32BE(head.data()) : GetLE32(head, 0);
}

// Writers need not fill the last block, but the file reaches into it.
std::string TDBaseMemoFile::CutShort() const {
    const uint64_t next = NextFreeBlock();
    const uint64_t size = Size();
    if (next < 2 || (next - 1) * m_blockSize < size) return {};
    return "its memo file " + Path() + " holds " + std::to_string(size) + " bytes but its header names block " +
           std::to_string(next) + " as the next free one";
}

uint32_t TDBaseMemoFile::AppendPosition() const {
    const uint32_t next = NextFreeBlock();
    const uint32_t end = static_cast<uint32_t>((m_file.Size() + m_blockSize - 1) / m_blockSize);
    const uint32_t first = (kMemoHeaderSize + m_blockSize - 1) / m_blockSize;
    return std::max({next, end, first});
}

uint32_t TDBaseMemoFile::Write(uint32_t oldBlock, const std::string& data, bool binary) {
    if (data.empty()) return 0;
    std::string bytes;
    if (m_kind == TMemoKind::Dbt3) {
        bytes = data + "\x1A\x1A";
    } else {
        bytes.assign(kMemoLeadSize, '\0');
        if (m_kind == TMemoKind::Fpt) {
            PutU32BE(&bytes[0], binary ? 0 : 1);
            PutU32BE(&bytes[4], static_cast<uint32_t>(data.size()));
        } else {
            bytes.replace(0, 4, kDbt4Lead, 4);
            PutLE32(bytes, 4, static_cast<uint32_t>(data.size() + kMemoLeadSize));
        }
        bytes += data;
    }
    const uint32_t needed = BlocksFor(data.size());
    if (oldBlock != 0 && needed <= BlocksUsed(oldBlock)) {
        m_file.WriteAt(static_cast<uint64_t>(oldBlock) * m_blockSize, bytes);
        return oldBlock;
    }
    const uint32_t block = AppendPosition();
    bytes.resize(static_cast<size_t>(needed) * m_blockSize, m_kind == TMemoKind::Dbt3 ? '\x1A' : '\0');
    m_file.WriteAt(static_cast<uint64_t>(block) * m_blockSize, bytes);
    std::string next(4, '\0');
    if (m_kind == TMemoKind::Fpt) PutU32BE(next.data(), block + needed);
    else PutLE32(next, 0, block + needed);
    m_file.WriteAt(0, next);
    return block;
}

void TDBaseMemoFile::Clear() {
    m_file.Truncate(kMemoHeaderSize);
    const uint32_t first = (kMemoHeaderSize + m_blockSize - 1) / m_blockSize;
    std::string next(4, '\0');
    if (m_kind == TMemoKind::Fpt) PutU32BE(next.data(), first);
    else PutLE32(next, 0, first);
    m_file.WriteAt(0, next);
}

void TDBaseMemoFile::CreateEmptyCopy(const std::string& path) const {
    std::string head(kMemoHeaderSize, '\0');
    head.resize(m_file.ReadSome(0, head.data(), head.size()));
    head.resize(kMemoHeaderSize, '\0');
    {
        TDBaseFile out(path, TDBaseFile::TMode::Create);
        out.WriteAt(0, head);
    }
    TDBaseMemoFile(path, m_kind, true).Clear();
}

}  // namespace korvex
