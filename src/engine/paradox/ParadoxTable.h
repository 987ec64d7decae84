// TParadoxTable: the table driver of Paradox tables (.db with its .mb blob file and .px
// primary index, read with its .val). It owns its files and the OS lock on the table file and gives them back in
// its destructor. Records are reached lazily by position: opening reads the header only.
// Keyed tables keep their records in key order and the .px and secondary indexes in step,
// entry by entry. Changes wait in a write cache (64 MB of blocks for an exclusive open): an
// exclusive open writes them when the cache fills, on Flush and on close; a shared open at
// the end of every post. An exclusive open of a keyed table (no unique secondary index) also
// keeps inserted records apart, in key order (TPxPendingRecords, owned here), and settles
// them into the blocks before anything else reads or changes the table. Not thread-safe.
// Layout and write order: docs/formats/paradox.md.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/TableDriver.h"
#include "engine/paradox/ParadoxBlobFile.h"
#include "engine/paradox/ParadoxBlocks.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxIndexSet.h"
#include "engine/paradox/ParadoxKeyOrder.h"
#include "engine/paradox/ParadoxPendingRecords.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"

namespace korvex {

class TParadoxTable : public TTableDriver {
public:
    TParadoxTable(const std::string& path, const TOpenOptions& options);
    ~TParadoxTable() override;

    TCursorProps CursorProps() const override;
    const std::vector<TFieldDef>& FieldDefs() const override { return m_defs; }
    std::vector<TIndexDef> IndexDefs() const override;
    std::vector<TRintDesc> RintDescs() const override { return m_links; }

    int64_t RecordCount() override;
    void ReadRecord(int64_t pos, TRecord& out) override;
    void ReadFields(int64_t pos, const std::vector<bool>& wanted, TRecord& out) override;
    std::string Bookmark(int64_t pos) override;
    std::optional<int64_t> PositionOf(const std::string& bookmark) override;

    int64_t InsertRecord(const TRecord& record) override;
    int64_t UpdateRecord(int64_t pos, const TRecord& record) override;
    int64_t UpdateReadRecord(int64_t pos, const TRecord& read, const TRecord& record) override;
    void DeleteRecord(int64_t pos) override;
    void DeleteReadRecord(int64_t pos, const TRecord& read) override;
    void EmptyTable() override;

    void SetOrder(const std::string& indexName) override;
    std::string Order() const override { return m_order; }
    std::optional<int64_t> SeekKey(const TRecord& keyValues) override;
    bool PrefixesAdjacent() const override;

    void AddIndex(const TIndexDef& def) override;
    void DeleteIndex(const std::string& name) override;
    void Pack() override;
    void Flush() override;

    // The header's autoincrement facts (ParadoxTableSerial.cpp).
    int64_t LastAutoInc() override;
    void SetLastAutoInc(int64_t value) override;
    void SwitchAutoInc(int field, bool on) override;
    std::string ValidityBeyondRequired() override;
    // The byte-level fill of a rebuilt table (ParadoxTableCopy.cpp, ParadoxBlockCopy.h).
    bool FillByBlocks(TTableDriver& source, bool ordered, const std::function<void(int64_t records)>& progress) override;

private:
    void OpenFiles(const TOpenOptions& options);
    // The unfinished-write mark (ParadoxTableMark.cpp): held, under the writer lock, by a
    // shared open's post and by every Flush, from before the first write to after the last.
    // Finding it made by a writer that died first mends the table.
    class TWriteMark {
    public:
        TWriteMark(TParadoxTable& table, bool active);
        ~TWriteMark();
        TWriteMark(const TWriteMark&) = delete;
        TWriteMark& operator=(const TWriteMark&) = delete;

    private:
        TParadoxTable& m_table;
        bool m_active;
        int m_exceptions;
        int64_t m_writes;  // tried before the mark: a refusal that wrote nothing leaves none
    };
    void MendAfterKilledWriter();
    void TakeChainAsStored();
    void MendAtOpen();
    void CheckSortOrder(bool& readOnly);
    // Required flags and links from the table's .val, when it describes this table.
    void LoadValidity();
    void CheckRequired(const TRecord& record) const;
    void CheckPosition(int64_t pos);
    void CheckWritable() const;
    int64_t Update(int64_t pos, const TRecord* read, const TRecord& record);
    void Delete(int64_t pos, const TRecord* read);
    // Refuses with kErrRecordChanged when the record's bytes no longer hold the values read.
    void CheckUnchanged(const uint8_t* current, const TRecord* read) const;
    void RefreshIfChanged();
    void PreparePost();
    TPxSlot LocateForPost(int64_t pos);
    void CheckKeyFindsRecord(const std::vector<uint8_t>& old, TPxSlot at);
    std::vector<uint8_t> CopyRecord(TPxSlot at);
    bool Holds(const std::vector<uint8_t>& bytes, int64_t natural);
    std::vector<uint8_t> Encode(const TRecord& record, const std::vector<uint8_t>* old);
    void StoreBlobs(const TRecord& record, std::vector<uint8_t>& bytes, const std::vector<uint8_t>* old);
    void FreeBlobs(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* keep);
    int64_t AssignAutoInc(TRecord& record);
    std::string KeyOf(const uint8_t* bytes) const;
    // The record's key against a key (or its leading fields), in the table's key order.
    int KeyCompare(const uint8_t* record, const std::string& key) const;
    std::unique_ptr<TPxIndexTree> NewPrimaryTree() const;
    TValue FieldValue(const uint8_t* record, size_t field) const;
    TValue BlobDamage(const TPxField& f, const std::string& what) const;
    // The first position whose key is >= key; `found` tells whether it is equal.
    int64_t LowerBound(const std::string& key, bool& found);
    // The same through the primary index: the block and the slot in it. Requires: Index().
    TPxSlot KeySlot(const std::string& key, bool& found);
    // Returns the chain position the record landed at; `landed` its block and slot.
    int64_t InsertBytes(const std::vector<uint8_t>& bytes, TPxSlot& landed);
    // Puts an encoded record (blobs stored) into the blocks and the indexes; returns its chain
    // position. `lastAutoInc`: the header's new last serial, stored once the record is in.
    int64_t PutRecord(const std::vector<uint8_t>& bytes, std::optional<int64_t> lastAutoInc);
    int64_t PositionOf(TPxSlot at);
    void RemoveAt(TPxSlot at);
    // The primary index of a keyed table, loaded (or rebuilt when stale) at the first post.
    TPxIndexTree& Index();
    void SyncLeaf(TPxSlot at);
    void FinishPost();
    void FlushAll(bool durable);
    size_t CacheBlocks() const;
    void RebuildPrimaryIndex();
    // The records of a table file written anew, in order, one per call; nullptr after the last.
    using TRecordSource = std::function<const uint8_t*()>;
    // Told of every block written: its number, its records and how many.
    using TBlockSink = std::function<void(uint16_t number, const uint8_t* records, size_t count)>;
    class TIndexGathering;
    void WriteFreshDb(const TRecordSource& next, TIndexGathering& gathered, TFileSwap& swap);
    void WriteDbTo(const std::string& temp, const TRecordSource& next, const TBlockSink& written = {});
    void InstallDb(const std::string& temp, TFileSwap& swap);
    std::string NewBlobFile() const;
    void ReopenBlobFile();
    TPxFile LockNewDb(const std::string& temp);
    void AdoptDb(TPxFile fresh);

    // Deferred inserts of exclusive opens (ParadoxTableDefer.cpp).
    bool DefersInserts() const;
    // Checks the key and keeps the encoded record apart; returns its position.
    int64_t DeferInsert(const TRecord& values, std::vector<uint8_t>& bytes, int64_t lastAutoInc);
    // Puts the records kept apart into the table: called first by every other entry point.
    void SettlePending();
    // Settles order[done..]: one by one, or by writing the table anew. `done` follows the
    // records that are in the table.
    void SettleOneByOne(const std::vector<uint32_t>& order, size_t& done);
    void RewriteWithPending(const std::vector<uint32_t>& order, size_t& done);

    // Secondary indexes and the order chosen among them (ParadoxTableOrder.cpp).
    void OpenIndexes(bool& readOnly);
    int64_t Natural(int64_t pos) const;    // chain position of a position in the current order
    int64_t Ordered(int64_t natural) const;
    void ReloadOrder();
    // The secondary index entries of one post, changed before anything of the post is
    // written: `before` the record's bytes before it (nullptr for an insert), `after` its
    // bytes now at `at` (nullptr for a delete). A shared open writes them and then the table
    // file. When any of that fails, `undo` takes the record's change back in memory (a shared
    // open writes that at once) and the index files are written anew at the next flush. `undo`
    // writes nothing: blobs the post stored stay allocated (unused) until a pack. When the
    // undoing cannot be written, `stored` (when given) says from the table file read again
    // whether the post is in it; the error then says which.
    void ChangeIndexes(const std::vector<uint8_t>* before, const std::vector<uint8_t>* after, TPxSlot at,
                       const std::function<void()>& undo, const std::function<bool()>& stored);
    [[noreturn]] void TakeBack(const EDBEngineError& failure, const std::function<void()>& undo, const std::function<bool()>& stored);
    // Before a post writes anything: refuses the record's new bytes when another record holds
    // their values in a unique index. `before`, `skip`: the record's bytes and chain position
    // before an update (nullptr, -1 for an insert).
    void CheckUniqueIndexes(const std::vector<uint8_t>* before, const std::vector<uint8_t>& after, int64_t skip);
    // Writes the secondary index changes, or the whole files when an earlier write failed.
    void FlushIndexes(bool durable);
    // After every write: the order. `before` is the record's bytes and chain position before
    // the write (nullptr, -1 for an insert), `after` the same after it (nullptr, -1 for a
    // delete); neither given: the whole table changed and every index is written anew.
    void AfterPost(const std::vector<uint8_t>* before, int64_t wasAt, const std::vector<uint8_t>* after, int64_t isAt);
    void MoveInOrder(int64_t wasAt, int64_t isAt);
    std::optional<int64_t> SeekInOrder(const TRecord& keyValues);

    std::string m_path;
    TOpenOptions m_options;
    TPxFile m_db;
    TPxHeader m_header;
    std::unique_ptr<TPxBlocks> m_blocks;
    std::unique_ptr<TPxBlobFile> m_mb;
    std::unique_ptr<TPxIndexTree> m_index;
    std::vector<TFieldDef> m_defs;
    std::vector<TRintDesc> m_links;
    TCursorProps m_props;
    mutable std::string m_blobDamage;  // the first blob found unreadable: no more writes
    int m_keyBytes = 0;
    TPxKeyOrder m_keyOrder;  // Alpha key fields by the table's sort order
    std::vector<int64_t> m_deleted;  // positions deleted in this session, for bookmarks
    std::unique_ptr<TPxPendingRecords> m_pending;  // inserts not in the blocks yet
    std::unique_ptr<TPxIndexSet> m_indexes;
    bool m_indexesStale = false;            // the index files wait to be written anew
    bool m_indexUnchecked = false;          // the chain was read again: the .px is checked at the next flush
    bool m_markStays = false;               // a write failed half way: the next writer mends
    std::string m_order;                    // the secondary index ordering the records, or ""
    std::vector<int64_t> m_orderToNatural;  // empty without an order
    std::vector<int64_t> m_naturalToOrder;
};

}  // namespace korvex
