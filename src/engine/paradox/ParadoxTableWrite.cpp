// The writing half of TParadoxTable: posts, empty and pack.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "engine/paradox/ParadoxTable.h"
#include "foundation/FileUtil.h"

namespace korvex {

void TParadoxTable::CheckWritable() const {
    if (m_props.ReadOnly)
        throw EDBEngineError(kErrReadOnly, m_path + ": " +
                                               (m_props.ReadOnlyReason.empty() ? "table is read-only" : m_props.ReadOnlyReason));
}

// Under the writer lock: catch up with other writers; keyed posts need the whole chain.
void TParadoxTable::PreparePost() {
    RefreshIfChanged();
    if (m_keyBytes > 0) m_blocks->WalkAll();
}

TPxSlot TParadoxTable::LocateForPost(int64_t pos) {
    CheckPosition(pos);
    return m_blocks->Locate(Natural(pos));
}

std::vector<uint8_t> TParadoxTable::CopyRecord(TPxSlot at) {
    const uint8_t* current = m_blocks->Record(at);
    return std::vector<uint8_t>(current, current + m_header.RecordSize());
}

// Fills null serials; returns the header's new last value, stored once the post is sure.
int64_t TParadoxTable::AssignAutoInc(TRecord& record) {
    int64_t last = m_header.AutoInc();
    for (size_t i = 0; i < m_header.Fields.size(); ++i) {
        if (m_header.Fields[i].Code != kPxAutoInc) continue;
        if (record[i].IsNull()) record[i] = TValue::Integer(++last);
        else if (record[i].Kind() == TValueKind::Integer) last = std::max(last, record[i].AsInteger());
    }
    if (last > 0x7FFFFFFF) throw EDBEngineError(kErrValueOutOfRange, m_path + ": autoincrement exhausted");
    return last;
}

// The record's bytes with every fixed field encoded; blob fields are filled by StoreBlobs.
std::vector<uint8_t> TParadoxTable::Encode(const TRecord& record, const std::vector<uint8_t>* old) {
    if (record.size() != m_header.Fields.size())
        throw EDBEngineError(kErrInvalidRequest, m_path + ": record has the wrong number of fields");
    std::vector<uint8_t> bytes(static_cast<size_t>(m_header.RecordSize()), 0);
    for (size_t i = 0; i < record.size(); ++i) {
        const TPxField& f = m_header.Fields[i];
        if (!IsPxBlobCode(f.Code)) EncodePxValue(f, record[i], bytes.data() + f.Offset);
        else if (old) std::memcpy(bytes.data() + f.Offset, old->data() + f.Offset, static_cast<size_t>(f.Bytes));
    }
    return bytes;
}

// Stores the blob values that changed; the old record's blobs stay until FreeBlobs.
void TParadoxTable::StoreBlobs(const TRecord& record, std::vector<uint8_t>& bytes, const std::vector<uint8_t>* old) {
    for (size_t i = 0; i < record.size(); ++i) {
        const TPxField& f = m_header.Fields[i];
        if (!IsPxBlobCode(f.Code)) continue;
        if (old && m_mb->Read(f, old->data() + f.Offset) == record[i]) continue;
        m_mb->Write(f, record[i], bytes.data() + f.Offset);
    }
}

// Frees the blobs of `bytes` that `keep` does not point to as well.
void TParadoxTable::FreeBlobs(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* keep) {
    if (!m_mb) return;
    for (const TPxField& f : m_header.Fields) {
        if (!IsPxBlobCode(f.Code)) continue;
        const uint8_t* p = bytes.data() + f.Offset;
        if (keep && std::memcmp(p, keep->data() + f.Offset, static_cast<size_t>(f.Bytes)) == 0) continue;
        m_mb->Free(f, p);
    }
}

int64_t TParadoxTable::InsertBytes(const std::vector<uint8_t>& bytes) {
    if (m_keyBytes == 0) {
        m_blocks->Append(bytes.data());
        return m_blocks->Count() - 1;
    }
    bool found = false;
    const int64_t pos = LowerBound(KeyOf(bytes.data()), found);
    if (found) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    const int64_t count = m_blocks->Count();
    if (count == 0) {
        m_blocks->Append(bytes.data());
    } else if (pos == count) {
        const size_t last = m_blocks->WalkAll().size() - 1;
        m_blocks->Insert({last, m_blocks->WalkAll()[last].Count}, bytes.data());
    } else {
        m_blocks->Insert(m_blocks->Locate(pos), bytes.data());
    }
    return pos;
}

int64_t TParadoxTable::InsertRecord(const TRecord& record) {
    CheckWritable();
    TPxWriteGuard guard(m_db);
    PreparePost();
    TRecord values = record;
    const int64_t lastAutoInc = AssignAutoInc(values);
    std::vector<uint8_t> bytes = Encode(values, nullptr);
    if (m_keyBytes > 0) {
        bool found = false;
        LowerBound(KeyOf(bytes.data()), found);
        if (found) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    }
    StoreBlobs(values, bytes, nullptr);
    m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(lastAutoInc));
    const int64_t pos = InsertBytes(bytes);
    if (m_keyBytes > 0) RebuildPrimaryIndex();
    AfterPost();
    return Ordered(pos);
}

int64_t TParadoxTable::UpdateRecord(int64_t pos, const TRecord& record) {
    CheckWritable();
    TPxWriteGuard guard(m_db);
    PreparePost();
    const TPxSlot at = LocateForPost(pos);
    const std::vector<uint8_t> old = CopyRecord(at);
    TRecord values = record;
    const int64_t lastAutoInc = AssignAutoInc(values);
    std::vector<uint8_t> bytes = Encode(values, &old);
    const bool moves = m_keyBytes > 0 && std::memcmp(bytes.data(), old.data(), static_cast<size_t>(m_keyBytes)) != 0;
    bool found = false;
    if (moves && (LowerBound(KeyOf(bytes.data()), found), found))
        throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    StoreBlobs(values, bytes, &old);
    m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(lastAutoInc));
    int64_t result = Natural(pos);
    if (!moves) {
        m_blocks->Overwrite(at, bytes.data());
        m_blocks->WriteHeader();
    } else {
        // The record under its new key first, then the old one goes: a crash in between
        // leaves both rather than neither.
        result = InsertBytes(bytes);
        bool stillThere = false;
        const int64_t oldPos = LowerBound(KeyOf(old.data()), stillThere);
        m_blocks->Remove(m_blocks->Locate(oldPos));
        if (oldPos < result) --result;
    }
    FreeBlobs(old, &bytes);
    if (m_keyBytes > 0) RebuildPrimaryIndex();
    AfterPost();
    return Ordered(result);
}

void TParadoxTable::DeleteRecord(int64_t pos) {
    CheckWritable();
    TPxWriteGuard guard(m_db);
    PreparePost();
    const TPxSlot at = LocateForPost(pos);
    const std::vector<uint8_t> old = CopyRecord(at);
    m_blocks->Remove(at);
    FreeBlobs(old, nullptr);
    m_deleted.push_back(Natural(pos));
    if (m_keyBytes > 0) RebuildPrimaryIndex();
    AfterPost();
}

void TParadoxTable::RebuildPrimaryIndex() {
    std::vector<TPxIndexEntry> entries;
    for (const TPxBlockRef& b : m_blocks->WalkAll()) {
        if (b.Count == 0) continue;
        entries.push_back({KeyOf(m_blocks->Record({static_cast<size_t>(&b - m_blocks->WalkAll().data()), 0})), b.Number, b.Count});
    }
    WritePxPrimaryIndex(CompanionPath(m_path, ".px"), m_header, entries);
}

void TParadoxTable::EmptyTable() {
    CheckWritable();
    TPxWriteGuard guard(m_db);
    WriteFreshDb({});
    if (m_mb) {
        m_mb->File().Truncate(4096);
        m_mb = std::make_unique<TPxBlobFile>(TPxFile(m_mb->Path(), TPxFile::TMode::ReadWrite));
    }
    if (m_keyBytes > 0) RebuildPrimaryIndex();
    m_deleted.clear();
    AfterPost();
}

// Writes the table file anew with the given records packed into full blocks: to a temporary
// file first, which then replaces the table file in one rename.
void TParadoxTable::WriteFreshDb(const std::vector<std::vector<uint8_t>>& records) {
    TPxHeader h = m_header;
    const int per = h.RecordsPerBlock();
    const int blocks = static_cast<int>((records.size() + static_cast<size_t>(per) - 1) / static_cast<size_t>(per));
    if (blocks > 0xFFFF) m_db.Fail(kErrValueOutOfRange, "table is full");
    h.Set32(pxh::kNumRecords, static_cast<uint32_t>(records.size()));
    for (int off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks, pxh::kLastBlock})
        h.Set16(off, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    const std::string temp = m_path + ".tmp";
    std::remove(temp.c_str());
    {
        TPxFile out(temp, TPxFile::TMode::Create);
        out.SetCipher(m_db.Cipher());
        out.WriteAt(0, h.Raw.data(), h.Raw.size());
        std::vector<uint8_t> block(static_cast<size_t>(h.BlockSize()));
        const size_t rs = static_cast<size_t>(h.RecordSize());
        for (int b = 0; b < blocks; ++b) {
            std::fill(block.begin(), block.end(), 0);
            const size_t first = static_cast<size_t>(b) * static_cast<size_t>(per);
            const size_t n = std::min(records.size() - first, static_cast<size_t>(per));
            block[0] = static_cast<uint8_t>(b + 1 < blocks ? b + 2 : 0);
            block[1] = static_cast<uint8_t>(b + 1 < blocks ? (b + 2) >> 8 : 0);
            block[2] = static_cast<uint8_t>(b);
            block[3] = static_cast<uint8_t>(b >> 8);
            const int add = static_cast<int>((n - 1) * rs);
            block[4] = static_cast<uint8_t>(add);
            block[5] = static_cast<uint8_t>(add >> 8);
            for (size_t i = 0; i < n; ++i) std::memcpy(block.data() + 6 + i * rs, records[first + i].data(), rs);
            out.WriteAt(h.Raw.size() + static_cast<uint64_t>(b) * block.size(), block.data(), block.size());
        }
        out.Sync();
    }
    if (std::rename(temp.c_str(), m_path.c_str()) != 0) m_db.Fail(kErrWriteFailed, "cannot replace the table file");
    // Hold the new file under the same lock before anyone else sees it for long.
    TPxFile fresh(m_path, TPxFile::TMode::ReadWrite);
    fresh.SetCipher(m_db.Cipher());
    if (!fresh.TryLock(m_options.Exclusive)) fresh.Fail(kErrFileLocked, "table was taken by another program");
    m_db = std::move(fresh);
    m_header = ReadPxHeader(m_db);
    m_blocks->Reset();
}

void TParadoxTable::Pack() {
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": packing needs the table opened exclusively");
    std::vector<std::vector<uint8_t>> records;
    const int64_t count = m_blocks->Count();
    records.reserve(static_cast<size_t>(count));
    for (int64_t pos = 0; pos < count; ++pos) {
        const uint8_t* r = m_blocks->Record(m_blocks->Locate(pos));
        records.emplace_back(r, r + m_header.RecordSize());
    }
    WriteFreshDb(records);
    if (m_keyBytes > 0) RebuildPrimaryIndex();
    m_deleted.clear();
    AfterPost();
}

}  // namespace korvex
