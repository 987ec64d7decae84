// The writing half of TParadoxTable: posts, empty and pack.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/StoredPostError.h"
#include "engine/TableSwap.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxIndexGathering.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "engine/paradox/ParadoxTable.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"

namespace korvex {

void TParadoxTable::CheckWritable() const {
    const TCursorProps props = CursorProps();
    if (props.ReadOnly)
        throw EDBEngineError(kErrReadOnly, m_path + ": " +
                                               (props.ReadOnlyReason.empty() ? "table is read-only" : props.ReadOnlyReason));
}

// Under the writer lock: catch up with other writers; keyed posts need the whole chain and
// the primary index.
void TParadoxTable::PreparePost() {
    RefreshIfChanged();
    if (m_mb && !m_options.Exclusive) m_mb->CatchUp();  // blob space is taken under the lock too
    if (m_keyBytes == 0) return;
    // A post that failed half way may have left the index behind the blocks: read it again.
    if (m_index && m_index->Leaves() != m_blocks->Map().size()) m_index.reset();
    Index();
}

TPxIndexTree& TParadoxTable::Index() {
    if (m_index) return *m_index;
    const auto& chain = m_blocks->WalkAll();
    auto index = NewPrimaryTree();
    if (!index->Load(chain)) {
        std::vector<TPxIndexEntry> leaves;
        for (size_t i = 0; i < chain.size(); ++i) leaves.push_back({KeyOf(m_blocks->Record({i, 0})), chain[i].Number, chain[i].Count});
        index->Rebuild(leaves);
    }
    m_index = std::move(index);
    m_indexUnchecked = false;
    return *m_index;
}

// The index entry of a data block after a record came or went at `at`: below the first slot
// the block's first key stays.
void TParadoxTable::SyncLeaf(TPxSlot at) {
    const int count = m_blocks->Map()[at.Block].Count;
    if (at.Slot > 0) m_index->SetCount(at.Block, count);
    else m_index->Set(at.Block, KeyOf(m_blocks->Record({at.Block, 0})), count);
}

// A shared table is written out before the writer lock goes, so other programs see the post.
// Called once the post is in the order (AfterPost): an index that cannot be written then says
// the record is stored, and the open's positions already count it.
void TParadoxTable::FinishPost() {
    if (!m_options.Exclusive) FlushAll(false);
}

// The table file first, then the indexes that describe it. When only an index cannot be
// written, the records are stored all the same and the error says so; the index's changes
// stay in memory (or it is written anew) for the next flush.
void TParadoxTable::FlushAll(bool durable) {
    if (m_blocks) m_blocks->Flush(durable);
    try {
        if (m_indexUnchecked) Index();  // written anew when it no longer fits the chain
        if (m_index) m_index->Flush(durable);
        FlushIndexes(durable);
    } catch (const EDBEngineError& e) {
        throw StoredPostError(m_path, "the indexes could not be written", e,
                              "they are written with the next change, when the table is closed or when it is next opened");
    }
}

// A table opened exclusively keeps what a long run of posts touches; a shared one writes at
// the end of every post anyway.
size_t TParadoxTable::CacheBlocks() const {
    constexpr size_t kExclusiveCacheBytes = size_t{64} << 20;
    if (!m_options.Exclusive) return TPxBlocks::kDefaultCacheBlocks;
    return std::max(TPxBlocks::kDefaultCacheBlocks, kExclusiveCacheBytes / static_cast<size_t>(m_header.BlockSize()));
}

int64_t TParadoxTable::PositionOf(TPxSlot at) {
    if (m_index && m_index->Leaves() == m_blocks->Map().size()) return m_index->RecordsBefore(at.Block) + at.Slot;
    return m_blocks->WalkAll()[at.Block].FirstPos + at.Slot;
}

// A shared open has written its posts already; what a failed post took back (see
// ChangeIndexes) is written under the writer lock, and only when no other program wrote since.
void TParadoxTable::Flush() {
    if (m_props.ReadOnly) return;
    SettlePending();
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    RefreshIfChanged();
    const TWriteMark mark(*this, true);
    FlushAll(true);
    m_markStays = false;  // all this open holds is written: the files agree again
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

// The last step of a stored post: frees the blobs of `bytes` that `keep` does not point to as
// well, once the records that no longer point to them are written. When that fails, the blobs
// stay allocated (unused until a pack) and the error says the record is stored.
void TParadoxTable::FreeBlobs(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* keep) {
    if (!m_mb) return;
    try {
        m_blocks->Flush(false);
        for (const TPxField& f : m_header.Fields) {
            if (!IsPxBlobCode(f.Code)) continue;
            const uint8_t* p = bytes.data() + f.Offset;
            if (keep && std::memcmp(p, keep->data() + f.Offset, static_cast<size_t>(f.Bytes)) == 0) continue;
            m_mb->Free(f, p);
        }
    } catch (const EDBEngineError& e) {
        throw StoredPostError(m_path, "the space of the old blob values could not be freed", e, "it stays unused until a pack");
    }
}

int64_t TParadoxTable::InsertBytes(const std::vector<uint8_t>& bytes, TPxSlot& landed) {
    if (m_keyBytes == 0) {
        landed = m_blocks->Append(bytes.data());
        return m_blocks->Count() - 1;
    }
    const std::string key = KeyOf(bytes.data());
    if (m_blocks->Count() == 0) {
        landed = m_blocks->Append(bytes.data());
        Index().Insert(0, {key, m_blocks->Map()[0].Number, 1});
        return 0;
    }
    bool found = false;
    const TPxSlot at = KeySlot(key, found);
    if (found) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    const size_t blocks = m_blocks->Map().size();
    landed = m_blocks->Insert(at, bytes.data());
    SyncLeaf(at);
    if (m_blocks->Map().size() > blocks) {
        const TPxBlockRef& added = m_blocks->Map()[at.Block + 1];
        m_index->Insert(at.Block + 1, {KeyOf(m_blocks->Record({at.Block + 1, 0})), added.Number, added.Count});
    }
    return PositionOf(landed);
}

// Removes one record, and in a keyed table its block's index entry follows.
void TParadoxTable::RemoveAt(TPxSlot at) {
    const size_t blocks = m_blocks->Map().size();
    m_blocks->Remove(at);
    if (m_keyBytes == 0) return;
    if (m_blocks->Map().size() < blocks) Index().Remove(at.Block);
    else SyncLeaf(at);
}

// A key change stores the record under its new key and then removes the old one, which it
// finds by key: in a table whose records are out of key order (damaged, or written by a
// program that sorted otherwise) the search may miss it, so the change is refused before
// anything is written.
void TParadoxTable::CheckKeyFindsRecord(const std::vector<uint8_t>& old, TPxSlot at) {
    Index();
    bool there = false;
    const TPxSlot found = KeySlot(KeyOf(old.data()), there);
    if (!there || found.Block != at.Block || found.Slot != at.Slot)
        throw EDBEngineError(kErrCorruptFile, m_path + ": the records are out of key order; a key cannot change before the table is repaired");
}

int64_t TParadoxTable::InsertRecord(const TRecord& record) {
    CheckWritable();
    const bool defer = DefersInserts();
    if (!defer) SettlePending();
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    const TWriteMark mark(*this, !m_options.Exclusive);
    PreparePost();
    TRecord values = record;
    const int64_t lastAutoInc = AssignAutoInc(values);
    CheckRequired(values);
    std::vector<uint8_t> bytes = Encode(values, nullptr);
    if (defer) return DeferInsert(values, bytes, lastAutoInc);
    if (m_keyBytes > 0 && m_mb) {  // no blobs are stored for a record that cannot go in
        bool found = false;
        LowerBound(KeyOf(bytes.data()), found);
        if (found) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    }
    CheckUniqueIndexes(nullptr, bytes, -1);
    StoreBlobs(values, bytes, nullptr);
    return Ordered(PutRecord(bytes, lastAutoInc));
}

int64_t TParadoxTable::PutRecord(const std::vector<uint8_t>& bytes, std::optional<int64_t> lastAutoInc) {
    const int64_t count = m_blocks->Count();
    TPxSlot landed;
    const int64_t pos = InsertBytes(bytes, landed);  // refuses a key that is there already
    if (lastAutoInc) {
        m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(*lastAutoInc));
        m_blocks->TouchHeader();
    }
    ChangeIndexes(nullptr, &bytes, landed, [&] {
        bool there = false;
        RemoveAt(m_keyBytes > 0 ? KeySlot(KeyOf(bytes.data()), there) : m_blocks->Locate(pos));
    }, [&] { return m_blocks->Count() > count; });
    AfterPost(nullptr, -1, &bytes, pos);
    FinishPost();
    return pos;
}

// After a table file was read again: whether it holds `bytes` where an update of the record
// at chain position `natural` puts them (by key in a keyed table).
bool TParadoxTable::Holds(const std::vector<uint8_t>& bytes, int64_t natural) {
    if (m_keyBytes > 0) {
        bool there = false;
        natural = LowerBound(KeyOf(bytes.data()), there);  // by the chain: the .px is not read yet
        if (!there) return false;
    }
    return natural < m_blocks->Count() && CopyRecord(m_blocks->Locate(natural)) == bytes;
}

int64_t TParadoxTable::UpdateRecord(int64_t pos, const TRecord& record) { return Update(pos, nullptr, record); }

int64_t TParadoxTable::UpdateReadRecord(int64_t pos, const TRecord& read, const TRecord& record) {
    return Update(pos, &read, record);
}

// Under the writer lock, after catching up with other writers: a post of theirs may have
// moved another record to `pos` or changed this one.
void TParadoxTable::CheckUnchanged(const uint8_t* current, const TRecord* read) const {
    if (!read) return;
    bool same = read->size() == m_header.Fields.size();
    for (size_t i = 0; same && i < m_header.Fields.size(); ++i) same = FieldValue(current, i) == (*read)[i];
    if (!same)
        throw EDBEngineError(kErrRecordChanged, m_path + ": the record was changed by another user or program after it was read");
}

int64_t TParadoxTable::Update(int64_t pos, const TRecord* read, const TRecord& record) {
    CheckWritable();
    SettlePending();
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    const TWriteMark mark(*this, !m_options.Exclusive);
    PreparePost();
    const TPxSlot at = LocateForPost(pos);
    const std::vector<uint8_t> old = CopyRecord(at);
    CheckUnchanged(old.data(), read);
    TRecord values = record;
    const int64_t lastAutoInc = AssignAutoInc(values);
    CheckRequired(values);
    std::vector<uint8_t> bytes = Encode(values, &old);
    const bool moves = m_keyBytes > 0 && std::memcmp(bytes.data(), old.data(), static_cast<size_t>(m_keyBytes)) != 0;
    bool found = false;
    if (moves && (LowerBound(KeyOf(bytes.data()), found), found))
        throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    if (moves) CheckKeyFindsRecord(old, at);
    CheckUniqueIndexes(&old, bytes, Natural(pos));
    StoreBlobs(values, bytes, &old);
    m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(lastAutoInc));
    m_blocks->TouchHeader();
    int64_t result = Natural(pos);
    TPxSlot landed = at;
    if (!moves) {
        m_blocks->Overwrite(at, bytes.data());
    } else {
        // The record under its new key first, then the old one goes: a crash in between
        // leaves both rather than neither.
        InsertBytes(bytes, landed);
        bool there = false;
        try {
            m_blocks->Flush(false);
        } catch (const EDBEngineError&) {
            RemoveAt(KeySlot(KeyOf(bytes.data()), there));  // not stored: written with the next flush
            throw;
        }
        RemoveAt(KeySlot(KeyOf(old.data()), there));
        landed = KeySlot(KeyOf(bytes.data()), there);
        result = PositionOf(landed);
    }
    ChangeIndexes(&old, &bytes, landed, [&] {
        if (!moves) {
            m_blocks->Overwrite(at, old.data());
        } else {
            bool there = false;
            RemoveAt(KeySlot(KeyOf(bytes.data()), there));
            TPxSlot back;
            InsertBytes(old, back);
        }
    }, moves ? std::function<bool()>() : [&, natural = Natural(pos)] { return Holds(bytes, natural); });
    AfterPost(&old, Natural(pos), &bytes, result);
    FinishPost();
    FreeBlobs(old, &bytes);
    return Ordered(result);
}

void TParadoxTable::DeleteRecord(int64_t pos) { Delete(pos, nullptr); }

void TParadoxTable::DeleteReadRecord(int64_t pos, const TRecord& read) { Delete(pos, &read); }

void TParadoxTable::Delete(int64_t pos, const TRecord* read) {
    CheckWritable();
    SettlePending();
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    const TWriteMark mark(*this, !m_options.Exclusive);
    PreparePost();
    const TPxSlot at = LocateForPost(pos);
    const std::vector<uint8_t> old = CopyRecord(at);
    CheckUnchanged(old.data(), read);
    const int64_t count = m_blocks->Count();
    RemoveAt(at);
    ChangeIndexes(&old, nullptr, {}, [&] {
        TPxSlot back;
        const int64_t natural = Natural(pos);
        if (m_keyBytes > 0) InsertBytes(old, back);
        else if (natural < m_blocks->Count()) m_blocks->Insert(m_blocks->Locate(natural), old.data());
        else m_blocks->Append(old.data());
    }, [&] { return m_blocks->Count() < count; });
    m_deleted.push_back(Natural(pos));
    AfterPost(&old, Natural(pos), nullptr, -1);
    FinishPost();
    FreeBlobs(old, nullptr);
}

void TParadoxTable::RebuildPrimaryIndex() {
    m_index.reset();
    std::vector<TPxIndexEntry> entries;
    for (const TPxBlockRef& b : m_blocks->WalkAll()) {
        if (b.Count == 0) continue;
        entries.push_back({KeyOf(m_blocks->Record({static_cast<size_t>(&b - m_blocks->WalkAll().data()), 0})), b.Number, b.Count});
    }
    WritePxPrimaryIndex(CompanionPath(m_path, ".px"), m_header, entries);
}

namespace {

// A file being written beside the table; removed unless Keep() is called.
class TTempFile {
public:
    explicit TTempFile(std::string path) : m_path(std::move(path)) { std::remove(m_path.c_str()); }
    ~TTempFile() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return m_path; }
    void Keep() { m_path.clear(); }

private:
    std::string m_path;
};

}  // namespace

// The table file, its blob file, its primary index and its secondary indexes written anew,
// empty, and swapped in together.
void TParadoxTable::EmptyTable() {
    CheckWritable();
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    const TWriteMark mark(*this, true);
    TIndexGathering gathered(*this, 0);
    TFileSwap swap(m_path);
    if (m_mb) swap.Replace(NewBlobFile(), m_mb->Path());
    WriteFreshDb([] { return nullptr; }, gathered, swap);
    if (m_pending) m_pending->Clear();  // their blobs went with the blob file
    if (m_mb) ReopenBlobFile();
    m_deleted.clear();
    gathered.Adopt();
}

// An empty blob file beside the table's, for a rewrite's swap; its path.
std::string TParadoxTable::NewBlobFile() const {
    const std::string path = m_mb->Path() + ".pack";
    TTempFile temp(path);
    TPxBlobFile::CreateEmpty(path, m_header.EncryptionKey());
    temp.Keep();
    return path;
}

// Goes on with the blob file a swap put in place.
void TParadoxTable::ReopenBlobFile() {
    TPxFile file(m_mb->Path(), TPxFile::TMode::ReadWrite);
    file.SetCipher(m_mb->File().Cipher());
    m_mb = std::make_unique<TPxBlobFile>(std::move(file));
}

// Writes the table file anew with the records `next` hands out, packed into full blocks, to a
// temporary file beside the table; `gathered` collects their index entries on the way. The
// new file then takes the table's name last in `swap` (which holds the companions written for
// it), the new indexes with it; the caller adopts them (gathered.Adopt()).
void TParadoxTable::WriteFreshDb(const TRecordSource& next, TIndexGathering& gathered, TFileSwap& swap) {
    try {
        TTempFile temp(m_path + ".tmp");
        WriteDbTo(temp.Path(), next, [&](uint16_t number, const uint8_t* records, size_t count) { gathered.Add(number, records, count); });
        gathered.AddTo(swap);
        InstallDb(temp.Path(), swap);
        temp.Keep();
    } catch (...) {
        m_indexesStale = true;  // the open's index changes waiting in memory were dropped
        throw;
    }
}

// The blocks one after the other, each linked to its neighbours; the header, which counts
// them, last.
void TParadoxTable::WriteDbTo(const std::string& temp, const TRecordSource& next, const TBlockSink& written) {
    TPxHeader h = m_header;
    const size_t per = static_cast<size_t>(h.RecordsPerBlock());
    const size_t rs = static_cast<size_t>(h.RecordSize());
    const size_t bs = static_cast<size_t>(h.BlockSize());
    TPxFile out(temp, TPxFile::TMode::Create);
    out.SetCipher(m_db.Cipher());
    TPxBlockWriter writer(out, h.Raw.size(), bs, rs);
    int64_t count = 0;
    const uint8_t* record = next();
    while (record) {
        if (writer.Blocks() == 0xFFFF) m_db.Fail(kErrValueOutOfRange, "table is full");
        uint8_t* at = writer.Records();
        size_t n = 0;
        for (; record && n < per; ++n, record = next()) std::memcpy(at + n * rs, record, rs);
        count += static_cast<int64_t>(n);
        writer.Done(n, !record);
        if (written) written(static_cast<uint16_t>(writer.Blocks()), at, n);
    }
    const size_t blocks = writer.Blocks();
    h.Set32(pxh::kNumRecords, static_cast<uint32_t>(count));
    for (int off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks, pxh::kLastBlock})
        h.Set16(off, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    out.WriteAt(0, h.Raw.data(), h.Raw.size());
    out.Sync();
}

// Puts a written table file in place of the table's, last in `swap` (which holds the
// companions written for it, docs/formats/file-swap.md), and goes on with it.
void TParadoxTable::InstallDb(const std::string& temp, TFileSwap& swap) {
    TPxFile fresh = LockNewDb(temp);
    swap.Replace(temp, m_path);
    RunTableSwap(swap, m_path);
    AdoptDb(std::move(fresh));
}

// The new table file, opened and locked as the table is before it takes the table's name, so
// nobody opens the table in between.
TPxFile TParadoxTable::LockNewDb(const std::string& temp) {
    TPxFile fresh(temp, TPxFile::TMode::ReadWrite);
    fresh.SetCipher(m_db.Cipher());
    if (!fresh.TryLock(m_options.Exclusive)) fresh.Fail(kErrFileLocked, "table was taken by another program");
    return fresh;
}

// Goes on with the table file a swap put in place.
void TParadoxTable::AdoptDb(TPxFile fresh) {
    fresh.Renamed(m_path);
    m_db = std::move(fresh);
    m_header = ReadPxHeader(m_db);
    m_blocks->Reset();
    m_index.reset();
}

// Pack: the live records into full blocks, their blobs into a new blob file without the
// freed space, and the indexes of the new blocks. All are written beside the table first; a
// failure or an abort until then leaves the table as it was. Then they are swapped in
// together, the table file last.
void TParadoxTable::Pack() {
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": packing needs the table opened exclusively");
    SettlePending();
    FlushAll(false);
    const int64_t count = m_blocks->Count();
    std::vector<std::vector<uint8_t>> records;
    records.reserve(static_cast<size_t>(count));
    TFileSwap swap(m_path);
    std::unique_ptr<TPxBlobFile> fresh;
    if (m_mb) {
        const std::string mbTemp = NewBlobFile();
        swap.Replace(mbTemp, m_mb->Path());
        TPxFile file(mbTemp, TPxFile::TMode::ReadWrite);
        file.SetCipher(m_mb->File().Cipher());
        fresh = std::make_unique<TPxBlobFile>(std::move(file));
    }
    TProgressReporter progress("Packing " + BaseName(m_path), count, 256);
    for (int64_t pos = 0; pos < count; ++pos) {
        progress.Step(pos);
        const uint8_t* r = m_blocks->Record(m_blocks->Locate(pos));
        records.emplace_back(r, r + m_header.RecordSize());
        for (const TPxField& f : m_header.Fields) {
            if (!fresh || !IsPxBlobCode(f.Code)) continue;
            uint8_t* p = records.back().data() + f.Offset;
            fresh->Write(f, m_mb->Read(f, p), p);
        }
    }
    progress.Done();
    fresh.reset();
    TIndexGathering gathered(*this, count);
    size_t written = 0;
    WriteFreshDb([&]() -> const uint8_t* { return written < records.size() ? records[written++].data() : nullptr; },
                 gathered, swap);
    if (m_mb) ReopenBlobFile();
    m_deleted.clear();
    gathered.Adopt();
}


}  // namespace korvex
