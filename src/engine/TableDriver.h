// TTableDriver: one open table file of one format (Paradox, dBASE, or the in-memory tables of
// dialogs). Datasets, SQL and the integrity check talk to tables only through this contract.
// A driver owns its files and locks and releases them in its destructor. Positions are
// 0-based in the driver's current order (natural order, or the order of the index chosen with
// SetOrder) and count live records only. Not thread-safe: one thread uses a driver at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/FieldTypes.h"
#include "engine/Value.h"

namespace korvex {

// One record's values, one per field in field order. Blob values are loaded in full.
using TRecord = std::vector<TValue>;

// What the opener asks of a driver.
struct TOpenOptions {
    bool Exclusive = false;
    bool ReadOnly = false;
    std::vector<std::string> Passwords;  // from the session; never logged or stored
    std::string NetFileDir;              // the session's net-control folder ("" = default)
    // dBASE: single indexes (.ndx) opened and kept with the table besides the one of the
    // table's name; names are relative to the table's folder, ".ndx" added when missing.
    std::vector<std::string> IndexFiles;
};

// Facts the cursor reports besides its fields.
struct TCursorProps {
    std::string TableType;  // "PARADOX" or "DBASE"
    int TableLevel = 0;     // Paradox 3, 4, 5, 7; dBASE 3, 4, 5, 7, 25 (FoxPro), 30 (VFP)
    int RefIntChecks = 0;   // number of referential-integrity links
    int CodePage = 0;       // e.g. 1250, 437; 0 when the table does not say
    bool ReadOnly = false;  // opened read-only, or a format the engine cannot maintain
    std::string ReadOnlyReason;
    // Paradox: the sort order of Alpha values ("ascii", "ANSIINTL", ...) when the engine can
    // keep it; "" otherwise.
    std::string SortOrder;
};

class TTableDriver {
public:
    virtual ~TTableDriver() = default;

    virtual TCursorProps CursorProps() const = 0;
    virtual const std::vector<TFieldDef>& FieldDefs() const = 0;
    virtual std::vector<TIndexDef> IndexDefs() const = 0;
    virtual std::vector<TRintDesc> RintDescs() const { return {}; }

    virtual int64_t RecordCount() = 0;
    // The record count when the driver has it at hand; nullopt while counting would mean a
    // pass over the table (a dBASE table before its deleted records have all been found).
    virtual std::optional<int64_t> KnownRecordCount() { return RecordCount(); }
    // Whether counting means reading on through a result that is read only as far as asked
    // (a streamed query result): callers that only show a count wait for it to be known.
    virtual bool DefersCount() const { return false; }
    // Whether a record lies at `pos`; reads no further into the table than that needs.
    virtual bool HasRecord(int64_t pos) { return pos >= 0 && pos < RecordCount(); }
    // Requires: 0 <= pos < RecordCount().
    virtual void ReadRecord(int64_t pos, TRecord& out) = 0;
    // The same for the fields whose flag is set in `wanted` (one flag per field); the others
    // in `out` may be left as they were. For scans that need a few fields of many records.
    virtual void ReadFields(int64_t pos, const std::vector<bool>& wanted, TRecord& out) {
        (void)wanted;
        ReadRecord(pos, out);
    }

    // A record's identity that survives inserts and deletes of other records.
    virtual std::string Bookmark(int64_t pos) = 0;
    // Where the bookmarked record is now; nullopt when it was deleted.
    virtual std::optional<int64_t> PositionOf(const std::string& bookmark) = 0;

    // Writes return the record's position afterwards. They keep every maintained index and
    // the header right, and throw EDBEngineError (key violation, value out of range, read-only).
    virtual int64_t InsertRecord(const TRecord& record) = 0;
    virtual int64_t UpdateRecord(int64_t pos, const TRecord& record) = 0;
    // The same for a record the caller read as `read` (its values then): refused with
    // kErrRecordChanged, nothing written, when another writer has changed or deleted it since.
    // A driver that cannot tell writes as UpdateRecord does.
    virtual int64_t UpdateReadRecord(int64_t pos, const TRecord& read, const TRecord& record) {
        (void)read;
        return UpdateRecord(pos, record);
    }
    virtual void DeleteRecord(int64_t pos) = 0;
    // The same with the record's values as the caller read it, refused as UpdateReadRecord is.
    virtual void DeleteReadRecord(int64_t pos, const TRecord& read) {
        (void)read;
        DeleteRecord(pos);
    }
    virtual void EmptyTable() = 0;

    // Orders the records by the named index ("" = natural or primary-key order).
    virtual void SetOrder(const std::string& indexName) = 0;
    virtual std::string Order() const = 0;
    // With an order set: the first position whose key is >= the given leading key values
    // (a partial key matches on its fields). nullopt when the driver cannot seek.
    virtual std::optional<int64_t> SeekKey(const TRecord& keyValues) {
        (void)keyValues;
        return std::nullopt;
    }
    // Whether in the current order the values that begin with the same text follow one another,
    // so that a search for a partial text key may stop at the first record that does not begin
    // with it. Not so in sort orders that put "ABC" between "abc" and "abcd".
    virtual bool PrefixesAdjacent() const { return true; }

    virtual void AddIndex(const TIndexDef& def) = 0;
    virtual void DeleteIndex(const std::string& name) = 0;

    // Reclaims deleted space and rebuilds every index. Requires: exclusive open.
    virtual void Pack() = 0;

    // The autoincrement counter of formats that keep it in the table's header (Paradox): the
    // last value given, and switching a field between long integer and autoincrement (the
    // 0-based `field` must be one of the two, four bytes wide). The changes require an
    // exclusive open and are written under it at once. Other formats throw kErrNotSupported.
    virtual int64_t LastAutoInc() { throw EDBEngineError(kErrNotSupported, "this table keeps no autoincrement counter"); }
    virtual void SetLastAutoInc(int64_t value) {
        (void)value;
        LastAutoInc();
    }
    virtual void SwitchAutoInc(int field, bool on) {
        (void)field;
        (void)on;
        LastAutoInc();
    }
    // The file of checks that describe the table's fields one by one, which a table rebuilt
    // with other fields cannot take over, when it holds more than the fields' required flags
    // (ranges, defaults, pictures, lookups, referential links) or does not read; "" when there
    // is none. Paradox: the .val. Formats without one return "".
    virtual std::string ValidityBeyondRequired() { return {}; }
    // The fast fill of a rebuilt table: this table, just created, still empty and open
    // exclusively, takes every record of `source` (a table of the same format open in this
    // process) by their bytes, block by block, in the source's natural order. The source's
    // buffered changes are written first and it is read under its own lock. Returns false,
    // with nothing written, when the structures do not allow it (the driver says when) or
    // when `ordered` (the records must follow an order other than the natural one) and this
    // table has no key of its own to order them. `progress` is told the records copied after
    // each block and may throw to stop; a failure or a stop leaves this table partly filled,
    // for the caller to delete. Formats without it return false.
    virtual bool FillByBlocks(TTableDriver& source, bool ordered, const std::function<void(int64_t records)>& progress) {
        (void)source;
        (void)ordered;
        (void)progress;
        return false;
    }
    // Writes what is buffered and makes it durable. Drivers that keep a write cache (Paradox
    // tables opened exclusively) also flush when destroyed, but only Flush reports a failure.
    virtual void Flush() {}
    // Forgets what the driver holds of the records, so that reads show what other writers
    // stored since; positions then count the records as they are now.
    virtual void Refresh() {}
};

}  // namespace korvex

namespace korvex {

// What CreateTable asks of a driver beyond fields and indexes. Every format follows one rule
// for a table that exists under the new table's name: the create refuses it (EDBEngineError
// kErrTableOpen, nothing changed) unless Replace is set, and then deletes it (with every
// companion file, refused while another program has it open) before writing the new one.
// Every limit of the format is checked before anything is written, and a create that fails
// leaves no file of the new table behind.
struct TCreateTableOptions {
    bool Replace = false;   // an existing table of the name is deleted first
    int Level = 0;          // 0 = the lowest level that holds the field types
    int CodePage = 0;       // 0 = the driver's default
    std::string Password;   // "" = not encrypted
    int BlockSize = 0;      // 0 = the driver's default
    std::string SortOrder;  // Paradox: "" = "ascii"
};

}  // namespace korvex
