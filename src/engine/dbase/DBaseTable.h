// TDBaseTable: the table driver for dBASE and FoxPro .dbf files with their .dbt/.fpt memos.
// Opening reads the header only; records are read and written in place by position. Owns
// the table file (locked shared or exclusive for the driver's lifetime) and the memo file.
// Positions count live records: deleted ones ("*") are skipped through a list built as far as
// the positions asked for reach, so the first rows read without a pass over the whole file.
// Owns the production index (.mdx) and the single indexes (.ndx) opened with the table too,
// and keeps every one of them right on each write.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableDriver.h"
#include "engine/dbase/DBaseFile.h"
#include "engine/dbase/DBaseHeader.h"
#include "engine/dbase/DBaseMdxFile.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "engine/dbase/DBaseMemoFile.h"
#include "engine/dbase/DBaseNdxFile.h"
#include "engine/dbase/DBaseOrder.h"

namespace korvex {

class TDBaseTable : public TTableDriver {
public:
    // Throws EDBEngineError naming the file when it is missing, locked or damaged, or when a
    // memo file the table needs is missing.
    TDBaseTable(const std::string& path, const TOpenOptions& options);
    ~TDBaseTable() override;

    TCursorProps CursorProps() const override;
    const std::vector<TFieldDef>& FieldDefs() const override { return m_fieldDefs; }
    std::vector<TIndexDef> IndexDefs() const override;

    int64_t RecordCount() override;
    std::optional<int64_t> KnownRecordCount() override;
    bool HasRecord(int64_t pos) override;
    void ReadRecord(int64_t pos, TRecord& out) override;
    void ReadFields(int64_t pos, const std::vector<bool>& wanted, TRecord& out) override;
    std::string Bookmark(int64_t pos) override;
    std::optional<int64_t> PositionOf(const std::string& bookmark) override;

    int64_t InsertRecord(const TRecord& record) override;
    int64_t UpdateRecord(int64_t pos, const TRecord& record) override;
    int64_t UpdateReadRecord(int64_t pos, const TRecord& read, const TRecord& record) override;
    void DeleteRecord(int64_t pos) override;
    void EmptyTable() override;

    void SetOrder(const std::string& indexName) override;
    std::string Order() const override { return m_order ? m_order->Name() : std::string(); }
    std::optional<int64_t> SeekKey(const TRecord& keyValues) override;
    void AddIndex(const TIndexDef& def) override;
    void DeleteIndex(const std::string& name) override;
    void Pack() override;
    void Refresh() override;

    const TDBaseHeader& Header() const { return m_header; }
    const std::string& Path() const { return m_path; }
    // The open production index; nullptr when the table has none.
    const TMdxIndex* ProductionIndex() const { return m_mdx.get(); }
    // The entries every tag of the production index must hold, in key order, computed from
    // the records (deleted ones included, as dBASE keeps them). Reports progress.
    std::vector<std::vector<TMdxEntry>> ExpectedIndexEntries();
    // The open single indexes (.ndx), in the order they were opened, and the entries each
    // must hold in key order, computed from the records. Reports progress.
    std::vector<const TNdxIndex*> SingleIndexes() const;
    std::vector<std::vector<TMdxEntry>> ExpectedSingleIndexEntries();
    // Reads record `phys` (0-based, deleted or not) with its values.
    bool ReadPhysicalRecord(uint32_t phys, TRecord& out);
    uint32_t PhysicalCount() const { return m_physCount; }
    // The bytes of record `phys` as stored, its deletion flag first.
    void ReadRaw(uint32_t phys, std::string& rec) const { ReadPhysical(phys, rec); }
    const TDBaseMemoFile* Memo() const { return m_memo.get(); }

private:
    void OpenFiles(const TOpenOptions& options);
    // The unfinished-write mark (DBaseTableMark.cpp): held by every post, from before its first
    // write to after its last. Requires: the post holds the record-count lock throughout.
    class TWriteMark {
    public:
        explicit TWriteMark(TDBaseTable& table);
        ~TWriteMark();
        TWriteMark(const TWriteMark&) = delete;
        TWriteMark& operator=(const TWriteMark&) = delete;

    private:
        TDBaseTable& m_table;
        int m_exceptions;
    };
    void SetWriteMark(bool on);
    bool WriteMarkSet() const;
    // An open for writing that finds the mark of a writer that died mid-post writes the
    // indexes anew from the records.
    void RepairAfterKilledWriter();
    void MendAfterKilledWriter();
    void OpenMemo();
    void CheckWritable() const;
    void CheckExclusive(const char* what) const;
    void BuildDeletedList();
    void ScanFlags(uint32_t upTo);
    uint32_t LiveScanned(int64_t pos);
    uint32_t PhysicalOf(int64_t pos);
    void ReadPhysical(uint32_t phys, std::string& rec) const;
    void WritePhysical(uint32_t phys, const std::string& rec);
    void WriteHeaderCounts();
    void WriteAutoIncrements();
    void ReadAutoIncrements();
    int64_t Update(int64_t pos, const TRecord* read, const TRecord& record);
    // The record's bytes as the file holds them now (read past the cache).
    std::string ReadCurrent(uint32_t phys);
    void CheckUnchanged(uint32_t phys, const std::string& current, const TRecord* read);
    std::string EncodeRecord(const TRecord& record, const std::string& old, bool inserting);
    void ReadValues(const std::string& rec, TRecord& out) const;
    TValue FieldValue(const std::string& rec, const TDBaseFieldDesc& d) const;
    TValue MemoDamage(const std::string& what) const;
    void TakeFieldsLength(uint64_t fileSize);
    uint64_t RecordOffset(uint32_t phys) const;
    void OpenIndex();
    void OpenSingleIndexes(const std::vector<std::string>& names);
    bool OpenSingleIndex(const std::string& path, bool named);
    size_t FindSingleIndex(const std::string& name);
    void ScanPhysical(const std::string& what, const std::function<void(uint32_t, const TRecord&, bool)>& visit);
    std::string SingleKey(size_t ndx, const TRecord& values, uint32_t phys) const;
    void SingleAppended(uint32_t phys, const TRecord& values);
    void SingleUpdated(uint32_t phys, const TRecord& before, const TRecord& after);
    void RebuildSingleIndexes();
    struct TRewriteEntries;
    void WriteAnew(bool keepLive, const std::string& what);
    TDBaseHeader CopyRecords(const std::string& tableTemp, const std::string& memoTemp, uint32_t physCount,
                             TRewriteEntries& entries, const std::string& what);
    void AdoptRewritten(const TDBaseHeader& header, std::vector<TMdxTag> tags, const TRewriteEntries& entries);
    std::vector<std::vector<TMdxEntry>> SingleIndexEntries(const std::vector<size_t>& which);
    void RefreshSingleIndexes();
    void CatchUpAppends();
    void CompileTags();
    void RefreshIndex();
    std::optional<std::string> TagKey(size_t tag, const TRecord& values, uint32_t phys, bool deleted) const;
    void IndexAppended(uint32_t phys, const std::string& rec);
    void MdxAppended(uint32_t phys, const TRecord& values, bool deleted);
    void IndexUpdated(uint32_t phys, const std::string& oldRec, const std::string& newRec);
    void IndexDeleted();
    void RebuildIndex();
    void SetProductionFlag(bool on);
    TMdxTag TagForDef(const TIndexDef& def);
    std::string KeyOfFields(const std::string& fields) const;
    void Reorder();
    void OrderBy(const std::string& name, const std::string& expression, const std::string& filter, bool unique,
                 bool descending);
    int64_t PositionAfterWrite(uint32_t phys);

    std::string m_path;
    std::unique_ptr<TDBaseFile> m_file;
    std::unique_ptr<TDBaseMemoFile> m_memo;
    TDBaseHeader m_header;
    std::vector<TFieldDef> m_fieldDefs;
    TCursorProps m_props;
    mutable std::string m_memoDamage;  // the first memo found unreadable: no more writes
    bool m_exclusive = false;
    bool m_markStays = false;              // a post failed part-way: the next open mends the indexes
    uint32_t m_physCount = 0;             // records in the file, deleted ones included
    uint32_t m_scanned = 0;               // records whose deletion flags have been read
    std::vector<uint32_t> m_deleted;      // physical numbers of deleted records read so far, ascending
    std::vector<TMdxTag> m_tags;           // of the production index
    struct TTagExprs {
        std::unique_ptr<TDBaseExpr> Key;
        std::unique_ptr<TDBaseExpr> Filter;  // null when the tag has no FOR condition
        TMdxKeyFormat Format;
    };
    std::vector<TTagExprs> m_tagExprs;     // parallel to m_tags
    std::unique_ptr<TMdxIndex> m_mdx;
    struct TSingleIndex {
        std::unique_ptr<TNdxIndex> File;
        std::unique_ptr<TDBaseExpr> Key;  // null when the expression cannot be evaluated
    };
    std::vector<TSingleIndex> m_ndx;
    std::unique_ptr<TDBaseOrder> m_order;  // null in natural order
    mutable std::string m_cache;          // a window of whole records read ahead
    mutable uint32_t m_cacheFirst = 0;
    mutable uint32_t m_cacheCount = 0;
};

}  // namespace korvex
