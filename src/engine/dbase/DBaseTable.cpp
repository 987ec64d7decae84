#include "engine/dbase/DBaseTable.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <functional>

#include "engine/EngineError.h"
#include "engine/StoredPostError.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseCodePage.h"
#include "engine/dbase/DBaseExpr.h"
#include "engine/dbase/DBaseFieldCodec.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"
#include "foundation/TextUtil.h"

namespace korvex {

namespace {

constexpr size_t kCacheBytes = 64 * 1024;
constexpr char kDeletedFlag = '*';   // dbase.md "Records"
constexpr char kEndOfFile = 0x1A;

// Holds the table's writer lock (the append lock on the record count, dbase.md "Locking") for
// one post, and gives it back on every path. It is taken before anything of the post is read
// and held until the post's write mark is cleared; the mark is set only once the checks that
// may refuse the post have passed, so that a refused post leaves no mark.
class TWriterLock {
public:
    explicit TWriterLock(TDBaseFile& file) : m_file(file) { m_file.LockCount(); }
    ~TWriterLock() { m_file.UnlockCount(); }
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;

private:
    TDBaseFile& m_file;
};

// The indexes' part of a post whose record and count are written: the post is stored, and an
// index that cannot follow says so. The write mark stays set, so the next open for writing
// writes the indexes anew.
void UpdateIndexesOfStored(const std::string& table, const std::function<void()>& update) {
    try {
        update();
    } catch (const EDBEngineError& e) {
        throw StoredPostError(table, "the indexes could not be written", e, "they are written anew when the table is next opened for writing");
    }
}

bool IsForeignIndexed(const TDBaseHeader& h, const std::string& path, std::string& reason) {
    const std::string dir = DirName(path);
    const std::string stem = StemName(path);
    if (h.TableFlags & 0x01) {
        // .mdx files are kept by this driver; FoxPro's structural index is not.
        if (FindFileNoCase(dir, stem + ".cdx")) {
            reason = "its index file " + stem + ".cdx is not maintained by this program";
            return true;
        }
    }
    if (FindFileNoCase(dir, stem + ".ntx")) {
        reason = "its Clipper index " + stem + ".ntx is not maintained by this program";
        return true;
    }
    return false;
}

}  // namespace

TDBaseTable::TDBaseTable(const std::string& path, const TOpenOptions& options) : m_path(path) {
    OpenFiles(options);
    m_props.TableType = "DBASE";
    m_props.TableLevel = m_header.Level();
    m_props.CodePage = m_header.Flavor == TDBaseFlavor::DBase7
                           ? CodePageFromLanguageName(m_header.LanguageName)
                           : CodePageFromLanguageId(m_header.LanguageId);
    int no = 1;
    for (const auto& d : m_header.Fields) m_fieldDefs.push_back(FieldDefForDesc(m_header, d, no++));
    std::string reason;
    if (!m_props.ReadOnly && m_header.Flavor == TDBaseFlavor::DBase2)
        reason = "dBASE II tables are opened read-only";
    else if (!m_props.ReadOnly && IsForeignIndexed(m_header, path, reason)) {
    }
    if (!reason.empty()) {
        m_props.ReadOnly = true;
        m_props.ReadOnlyReason = reason;
    }
    if (m_header.HasMemoFields()) OpenMemo();
    OpenIndex();
    OpenSingleIndexes(options.IndexFiles);
    RepairAfterKilledWriter();
}

namespace {

TIndexDef IndexDefFor(const std::string& name, const std::string& expression, const std::string& filter, bool unique,
                      bool descending, const std::vector<TFieldDef>& fields) {
    TIndexDef d;
    d.Name = name;
    d.Filter = filter;
    if (unique) d.Options.Include(TIndexOption::ixUnique);
    if (descending) d.Options.Include(TIndexOption::ixDescending);
    try {
        const TDBaseExpr expr(expression, fields);
        d.Fields = expr.FieldList();
        if (!expr.IsSingleField()) {
            d.Expression = expression;
            d.Options.Include(TIndexOption::ixExpression);
        }
    } catch (const EDBEngineError&) {
        d.Expression = expression;  // an expression this engine cannot evaluate
        d.Options.Include(TIndexOption::ixExpression);
    }
    return d;
}

}  // namespace

std::vector<TIndexDef> TDBaseTable::IndexDefs() const {
    std::vector<TIndexDef> defs;
    for (const auto& tag : m_tags)
        defs.push_back(IndexDefFor(tag.Name, tag.Expression, tag.Filter, tag.Unique, tag.Descending, m_fieldDefs));
    for (const auto& ndx : m_ndx) {
        const TNdxFile& def = ndx.File->Definition();
        defs.push_back(IndexDefFor(BaseName(ndx.File->Path()), def.Expression, {}, def.Unique, false, m_fieldDefs));
    }
    return defs;
}

TDBaseTable::~TDBaseTable() = default;

void TDBaseTable::OpenFiles(const TOpenOptions& options) {
    RecoverTableSwap(m_path, options.ReadOnly);  // a pack or restructure a dead process left
    m_exclusive = options.Exclusive;
    bool readOnly = options.ReadOnly;
    if (!readOnly) {
        try {
            m_file = std::make_unique<TDBaseFile>(m_path, TDBaseFile::TMode::ReadWrite);
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() == kErrFileNotFound) throw;
            readOnly = true;  // a write-protected file still opens for reading
            m_props.ReadOnlyReason = "the file is write-protected";
        }
    } else {
        m_props.ReadOnlyReason = "opened read-only";
    }
    if (readOnly) m_file = std::make_unique<TDBaseFile>(m_path, TDBaseFile::TMode::Read);
    m_props.ReadOnly = readOnly;
    m_file->Lock(m_exclusive);

    std::string first(32, '\0');
    first.resize(m_file->ReadSome(0, first.data(), first.size()));
    const uint32_t headerSize = DBaseHeaderSize(first, m_path);
    std::string bytes(headerSize, '\0');
    bytes.resize(m_file->ReadSome(0, bytes.data(), bytes.size()));
    m_header = ParseDBaseHeader(bytes, m_path);

    const uint64_t size = m_file->Size();
    if (m_header.FieldsLength) TakeFieldsLength(size);
    const uint64_t room = size > m_header.HeaderSize ? (size - m_header.HeaderSize) / m_header.RecordSize : 0;
    m_physCount = m_header.RecordCount;
    if (room < m_physCount) {
        // A header that promises more records than the file holds: show what is there and
        // keep the file as it is.
        m_physCount = static_cast<uint32_t>(room);
        m_props.ReadOnly = true;
        m_props.ReadOnlyReason = "the header counts " + std::to_string(m_header.RecordCount) +
                                 " records but the file holds " + std::to_string(room);
    }
}

// A header whose record length is one byte short of what its fields need: when the file's
// length fits records of the fields' length exactly (with or without the end marker), they
// are read so, and the table is kept as it is; otherwise the header is damaged.
void TDBaseTable::TakeFieldsLength(uint64_t fileSize) {
    const uint64_t records = m_header.HeaderSize + uint64_t{m_header.RecordCount} * m_header.FieldsLength;
    if (fileSize != records && fileSize != records + 1)
        throw EDBEngineError(kErrCorruptFile, "Table " + m_path + " is damaged: the fields need " +
                                                  std::to_string(m_header.FieldsLength) + " bytes but a record has " +
                                                  std::to_string(m_header.RecordSize));
    m_props.ReadOnly = true;
    m_props.ReadOnlyReason = "its header gives records of " + std::to_string(m_header.RecordSize) +
                             " bytes, one less than its fields need";
    m_header.RecordSize = m_header.FieldsLength;
}

void TDBaseTable::OpenMemo() {
    const std::string ext = m_header.UsesFpt() ? ".fpt" : ".dbt";
    const auto found = FindFileNoCase(DirName(m_path), StemName(m_path) + ext);
    if (!found)
        throw EDBEngineError(kErrFileNotFound, "Memo file " + StemName(m_path) + ext + " of table " +
                                                   m_path + " is missing");
    TMemoKind kind = TMemoKind::Fpt;
    if (!m_header.UsesFpt())
        kind = m_header.Flavor == TDBaseFlavor::DBase3 || m_header.Flavor == TDBaseFlavor::DBase2
                   ? TMemoKind::Dbt3 : TMemoKind::Dbt4;
    m_memo = std::make_unique<TDBaseMemoFile>(*found, kind, !m_props.ReadOnly);
    const std::string cut = m_memo->CutShort();
    if (!cut.empty()) {
        m_props.ReadOnly = true;
        m_props.ReadOnlyReason = cut;
    }
}

void TDBaseTable::CheckWritable() const {
    const TCursorProps props = CursorProps();
    if (props.ReadOnly)
        throw EDBEngineError(kErrReadOnly, "Table " + m_path + " is read-only: " + props.ReadOnlyReason);
}

void TDBaseTable::CheckExclusive(const char* what) const {
    CheckWritable();
    if (!m_exclusive)
        throw EDBEngineError(kErrInvalidRequest, std::string(what) + " needs table " + m_path +
                                                     " opened exclusively");
}

uint64_t TDBaseTable::RecordOffset(uint32_t phys) const {
    return m_header.HeaderSize + static_cast<uint64_t>(phys) * m_header.RecordSize;
}

// Reads the deletion flags of the records from m_scanned up to `upTo` (physical, exclusive).
void TDBaseTable::ScanFlags(uint32_t upTo) {
    upTo = std::min(upTo, m_physCount);
    const uint32_t perChunk = std::max<uint32_t>(1, static_cast<uint32_t>(1 << 20) / m_header.RecordSize);
    std::string chunk;
    while (m_scanned < upTo) {
        const uint32_t n = std::min(perChunk, upTo - m_scanned);
        chunk.resize(static_cast<size_t>(n) * m_header.RecordSize);
        m_file->ReadAt(RecordOffset(m_scanned), chunk.data(), chunk.size());
        for (uint32_t i = 0; i < n; ++i)
            if (chunk[static_cast<size_t>(i) * m_header.RecordSize] == kDeletedFlag) m_deleted.push_back(m_scanned + i);
        m_scanned += n;
    }
}

void TDBaseTable::BuildDeletedList() { ScanFlags(m_physCount); }

// Reads deletion flags until `pos` live records lie before the scanned part, or to the end.
uint32_t TDBaseTable::LiveScanned(int64_t pos) {
    constexpr uint32_t kStep = 4096;
    while (m_scanned < m_physCount && static_cast<int64_t>(m_scanned - m_deleted.size()) <= pos) {
        const int64_t missing = pos + 1 - static_cast<int64_t>(m_scanned - m_deleted.size());
        ScanFlags(static_cast<uint32_t>(std::min<int64_t>(m_physCount, m_scanned + std::max<int64_t>(missing, kStep))));
    }
    return m_scanned - static_cast<uint32_t>(m_deleted.size());
}

int64_t TDBaseTable::RecordCount() {
    if (m_order) return m_order->Count();
    BuildDeletedList();
    return static_cast<int64_t>(m_physCount) - static_cast<int64_t>(m_deleted.size());
}

std::optional<int64_t> TDBaseTable::KnownRecordCount() {
    if (m_order || m_scanned == m_physCount) return RecordCount();
    return std::nullopt;
}

bool TDBaseTable::HasRecord(int64_t pos) {
    if (pos < 0) return false;
    if (m_order) return pos < m_order->Count();
    return pos < static_cast<int64_t>(LiveScanned(pos));
}

uint32_t TDBaseTable::PhysicalOf(int64_t pos) {
    if (!HasRecord(pos))
        throw EDBEngineError(kErrRecordNotFound, "Record " + std::to_string(pos + 1) + " of table " +
                                                     m_path + " does not exist");
    if (m_order) return m_order->PhysicalAt(pos);
    // The k-th deleted record has m_deleted[k] - k live records before it.
    size_t lo = 0, hi = m_deleted.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (static_cast<int64_t>(m_deleted[mid] - mid) <= pos) lo = mid + 1;
        else hi = mid;
    }
    return static_cast<uint32_t>(pos + static_cast<int64_t>(lo));
}

void TDBaseTable::ReadPhysical(uint32_t phys, std::string& rec) const {
    const size_t size = m_header.RecordSize;
    if (phys < m_cacheFirst || phys >= m_cacheFirst + m_cacheCount) {
        const uint32_t want = std::max<uint32_t>(1, static_cast<uint32_t>(kCacheBytes / size));
        m_cacheCount = std::min(want, m_physCount - phys);
        m_cacheFirst = phys;
        m_cache.resize(m_cacheCount * size);
        m_file->ReadAt(RecordOffset(phys), m_cache.data(), m_cache.size());
    }
    rec.assign(m_cache, (phys - m_cacheFirst) * size, size);
}

void TDBaseTable::WritePhysical(uint32_t phys, const std::string& rec) {
    m_file->WriteAt(RecordOffset(phys), rec);
    if (phys >= m_cacheFirst && phys < m_cacheFirst + m_cacheCount)
        m_cache.replace((phys - m_cacheFirst) * rec.size(), rec.size(), rec);
}

TValue TDBaseTable::FieldValue(const std::string& rec, const TDBaseFieldDesc& d) const {
    if (!IsMemoType(m_header, d.Type)) return DecodeValue(m_header, d, rec.data());
    const std::optional<uint32_t> block = ParseMemoBlock(m_header, d, rec.data());
    if (!block)
        return MemoDamage("field " + d.Name + " holds \"" + MemoReferenceText(d, rec.data()) +
                          "\" where a memo block number belongs");
    if (*block == 0 || !m_memo) return TValue();
    std::string data;
    try {
        data = m_memo->Read(*block);
    } catch (const EDBEngineError& e) {
        return MemoDamage(e.what());
    }
    if (data.empty()) return TValue();
    return IsBinaryMemo(m_header, d) ? TValue::Bytes(std::move(data)) : TValue::Text(std::move(data));
}

// A memo that cannot be read shows as unreadable; the other values stay readable, and the
// table turns read-only so that no write replaces the damaged reference.
TValue TDBaseTable::MemoDamage(const std::string& what) const {
    if (m_memoDamage.empty()) m_memoDamage = "a memo cannot be read (" + what + ")";
    return TValue::Unreadable(what);
}

TCursorProps TDBaseTable::CursorProps() const {
    TCursorProps props = m_props;
    if (!m_memoDamage.empty() && !props.ReadOnly) {
        props.ReadOnly = true;
        props.ReadOnlyReason = m_memoDamage;
    }
    return props;
}

void TDBaseTable::ReadValues(const std::string& rec, TRecord& out) const {
    out.clear();
    out.reserve(m_header.Fields.size());
    for (const auto& d : m_header.Fields) out.push_back(FieldValue(rec, d));
}

void TDBaseTable::ReadRecord(int64_t pos, TRecord& out) {
    std::string rec;
    ReadPhysical(PhysicalOf(pos), rec);
    ReadValues(rec, out);
}

void TDBaseTable::ReadFields(int64_t pos, const std::vector<bool>& wanted, TRecord& out) {
    std::string rec;
    ReadPhysical(PhysicalOf(pos), rec);
    out.resize(m_header.Fields.size());
    for (size_t i = 0; i < m_header.Fields.size() && i < wanted.size(); ++i)
        if (wanted[i]) out[i] = FieldValue(rec, m_header.Fields[i]);
}

// The physical record number, high byte first: bookmarks compare as the records lie.
std::string TDBaseTable::Bookmark(int64_t pos) {
    std::string b(4, '\0');
    PutU32BE(b.data(), PhysicalOf(pos));
    return b;
}

std::optional<int64_t> TDBaseTable::PositionOf(const std::string& bookmark) {
    if (bookmark.size() != 4) return std::nullopt;
    const uint32_t phys = GetU32BE(bookmark.data());
    if (m_order) BuildDeletedList();
    else ScanFlags(phys + 1);
    if (phys >= m_physCount || std::binary_search(m_deleted.begin(), m_deleted.end(), phys)) return std::nullopt;
    if (m_order) return m_order->PositionOf(phys);
    const auto before = std::lower_bound(m_deleted.begin(), m_deleted.end(), phys) - m_deleted.begin();
    return static_cast<int64_t>(phys) - before;
}

void TDBaseTable::WriteHeaderCounts() {
    StampToday(m_header);
    m_header.RecordCount = m_physCount;
    m_file->WriteAt(1, DBaseHeaderCountBytes(m_header));
}

namespace {

// Where the header keeps the field's next autoincrement value; 0 for a field without one.
uint64_t AutoIncOffset(const TDBaseHeader& h, const TDBaseFieldDesc& d) {
    if (d.Type == '+' && h.Flavor == TDBaseFlavor::DBase7) return static_cast<uint64_t>(d.DescOffset) + 40;  // dbase.md "dBASE 7 descriptor"
    if (d.Type == 'I' && (d.Flags & 0x0C) == 0x0C) return static_cast<uint64_t>(d.DescOffset) + 19;  // dbase.md "Field descriptor"
    return 0;
}

}  // namespace

void TDBaseTable::WriteAutoIncrements() {
    for (const auto& d : m_header.Fields) {
        if (const uint64_t at = AutoIncOffset(m_header, d)) {
            std::string bytes(4, '\0');
            PutLE32(bytes, 0, static_cast<uint32_t>(d.AutoInc));
            m_file->WriteAt(at, bytes);
        }
    }
}

// Under the writer lock: the values other programs sharing the table have given out count.
void TDBaseTable::ReadAutoIncrements() {
    for (auto& d : m_header.Fields) {
        if (const uint64_t at = AutoIncOffset(m_header, d)) {
            std::string bytes(4, '\0');
            m_file->ReadAt(at, bytes.data(), bytes.size());
            d.AutoInc = GetLE32(bytes, 0);
        }
    }
}

std::string TDBaseTable::EncodeRecord(const TRecord& record, const std::string& old, bool inserting) {
    if (record.size() != m_header.Fields.size())
        throw EDBEngineError(kErrInvalidRequest, "A record of table " + m_path + " needs " +
                                                     std::to_string(m_header.Fields.size()) + " values");
    std::string rec = old.empty() ? BlankRecord(m_header) : old;
    rec[0] = ' ';
    // Plain fields first, so that a value that does not fit fails before any memo is written.
    for (size_t i = 0; i < record.size(); ++i) {
        auto& d = m_header.Fields[i];
        if (IsMemoType(m_header, d.Type)) continue;
        const bool vfpAuto = d.Type == 'I' && (d.Flags & 0x0C) == 0x0C;
        const bool autoInc = d.Type == '+' || vfpAuto;
        if (inserting && record[i].IsNull() && autoInc) {
            EncodeValue(m_header, d, TValue::Integer(d.AutoInc), rec.data());
            d.AutoInc += std::max(1, d.AutoIncStep);
            continue;
        }
        EncodeValue(m_header, d, record[i], rec.data());
        if (inserting && autoInc && record[i].Kind() == TValueKind::Integer)
            d.AutoInc = std::max(d.AutoInc, record[i].AsInteger() + 1);
    }
    for (size_t i = 0; i < record.size(); ++i) {
        const auto& d = m_header.Fields[i];
        if (!IsMemoType(m_header, d.Type)) continue;
        const TValue& v = record[i];
        if (!v.IsNull() && v.Kind() != TValueKind::Text && v.Kind() != TValueKind::Bytes)
            throw EDBEngineError(kErrValueOutOfRange, "Field " + d.Name + " holds text or bytes only");
        const uint32_t oldBlock = old.empty() ? 0 : MemoBlockOf(m_header, d, old.data());
        const uint32_t block = m_memo->Write(oldBlock, v.IsNull() ? std::string() : v.AsBytes(), IsBinaryMemo(m_header, d));
        SetMemoBlock(m_header, d, block, rec.data());
    }
    return rec;
}

// Another program sharing the table may have appended since we last looked.
void TDBaseTable::CatchUpAppends() {
    std::string count(4, '\0');
    m_file->ReadAt(4, count.data(), count.size());
    const uint32_t theirs = GetLE32(count, 0);
    if (theirs <= m_physCount || RecordOffset(theirs) > m_file->Size()) return;
    m_physCount = theirs;  // their deletion flags are read with the rest
}

int64_t TDBaseTable::InsertRecord(const TRecord& record) {
    CheckWritable();
    const TWriterLock lock(*m_file);
    CatchUpAppends();
    ReadAutoIncrements();
    // Memos are placed under the lock: the memo file's next free block is read there.
    const std::string rec = EncodeRecord(record, std::string(), true);
    const TWriteMark mark(*this);
    const uint32_t phys = m_physCount;
    m_file->WriteAt(RecordOffset(phys), rec + kEndOfFile);
    BuildDeletedList();  // the records other programs appended
    ++m_physCount;
    ++m_scanned;
    WriteHeaderCounts();
    WriteAutoIncrements();
    UpdateIndexesOfStored(m_path, [&] { IndexAppended(phys, rec); });
    return PositionAfterWrite(phys);
}

int64_t TDBaseTable::UpdateRecord(int64_t pos, const TRecord& record) { return Update(pos, nullptr, record); }

int64_t TDBaseTable::UpdateReadRecord(int64_t pos, const TRecord& read, const TRecord& record) {
    return Update(pos, &read, record);
}

// Under the writer lock, from the record as the file holds it now: another program's change
// is neither overwritten unseen (`read` given) nor left half in the indexes and memos.
int64_t TDBaseTable::Update(int64_t pos, const TRecord* read, const TRecord& record) {
    CheckWritable();
    const uint32_t phys = PhysicalOf(pos);
    const TWriterLock lock(*m_file);
    CatchUpAppends();  // the header's count, written below, must not drop their records
    const std::string old = ReadCurrent(phys);
    CheckUnchanged(phys, old, read);
    const std::string rec = EncodeRecord(record, old, false);
    const TWriteMark mark(*this);
    WritePhysical(phys, rec);
    WriteHeaderCounts();
    UpdateIndexesOfStored(m_path, [&] { IndexUpdated(phys, old, rec); });
    return PositionAfterWrite(phys);
}

std::string TDBaseTable::ReadCurrent(uint32_t phys) {
    m_cacheCount = 0;
    std::string rec;
    ReadPhysical(phys, rec);
    return rec;
}

// A record deleted meanwhile is never brought back; one whose values are no longer those the
// caller read is refused, and the cache dropped so that reading it again shows them.
void TDBaseTable::CheckUnchanged(uint32_t phys, const std::string& current, const TRecord* read) {
    TRecord now;
    if (current[0] != kDeletedFlag && read) ReadValues(current, now);
    if (current[0] != kDeletedFlag && (!read || now == *read)) return;
    m_cacheCount = 0;
    throw EDBEngineError(kErrRecordChanged, "Record " + std::to_string(phys + 1) + " of table " + m_path +
                                                (current[0] == kDeletedFlag ? " was deleted" : " was changed") +
                                                " by another user or program after it was read");
}

void TDBaseTable::DeleteRecord(int64_t pos) {
    CheckWritable();
    const uint32_t phys = PhysicalOf(pos);
    const TWriterLock lock(*m_file);
    CatchUpAppends();
    std::string rec = ReadCurrent(phys);
    rec[0] = kDeletedFlag;
    const TWriteMark mark(*this);
    WritePhysical(phys, rec);
    m_deleted.insert(std::upper_bound(m_deleted.begin(), m_deleted.end(), phys), phys);
    WriteHeaderCounts();
    UpdateIndexesOfStored(m_path, [&] { IndexDeleted(); });
    Reorder();
}

// What this open holds of the records goes: they are read again as other programs left them.
void TDBaseTable::Refresh() {
    m_cacheCount = 0;
    CatchUpAppends();
    m_deleted.clear();
    m_scanned = 0;
    Reorder();
}

// The written record's position; -1 when the current order leaves it out (a unique tag
// that holds an earlier record with the same key).
int64_t TDBaseTable::PositionAfterWrite(uint32_t phys) {
    Reorder();
    std::string bookmark(4, '\0');
    PutU32BE(bookmark.data(), phys);
    return PositionOf(bookmark).value_or(-1);
}

void TDBaseTable::Reorder() {
    if (m_order) SetOrder(m_order->Name());
}

void TDBaseTable::SetOrder(const std::string& indexName) {
    if (indexName.empty()) {
        m_order.reset();
        return;
    }
    const auto tag = std::find_if(m_tags.begin(), m_tags.end(), [&](const TMdxTag& t) { return CompareTextNoCase(t.Name, indexName) == 0; });
    if (tag != m_tags.end()) {
        OrderBy(tag->Name, tag->Expression, tag->Filter, tag->Unique, tag->Descending);
        return;
    }
    const size_t ndx = FindSingleIndex(indexName);
    if (ndx == m_ndx.size())
        throw EDBEngineError(kErrNotSupported, "Table " + m_path + " has no index " + indexName);
    const TNdxFile& def = m_ndx[ndx].File->Definition();
    OrderBy(BaseName(m_ndx[ndx].File->Path()), def.Expression, {}, def.Unique, false);
}

void TDBaseTable::OrderBy(const std::string& name, const std::string& expression, const std::string& filter,
                          bool unique, bool descending) {
    const TDBaseExpr key(expression, m_fieldDefs);
    std::unique_ptr<TDBaseExpr> condition;
    if (!filter.empty()) condition = std::make_unique<TDBaseExpr>(filter, m_fieldDefs);
    BuildDeletedList();
    m_order.reset();
    auto scan = [this](const std::function<void(uint32_t, const TRecord&)>& visit) {
        std::string rec;
        TRecord values;
        for (uint32_t phys = 0; phys < m_physCount; ++phys) {
            ReadPhysical(phys, rec);
            if (rec[0] == kDeletedFlag) continue;
            ReadValues(rec, values);
            visit(phys, values);
        }
    };
    m_order = std::make_unique<TDBaseOrder>(name, key, condition.get(), unique, descending, scan);
}

std::optional<int64_t> TDBaseTable::SeekKey(const TRecord& keyValues) {
    if (!m_order || keyValues.empty()) return std::nullopt;
    const TValue& v = keyValues.front();
    TExprValue key;
    switch (v.Kind()) {
        case TValueKind::Text: case TValueKind::Bytes: key = TExprValue::Char(v.AsBytes()); break;
        case TValueKind::Integer: key = TExprValue::Num(static_cast<double>(v.AsInteger())); break;
        case TValueKind::Float: key = TExprValue::Num(v.AsFloat()); break;
        case TValueKind::Date: key = TExprValue::Date(static_cast<int32_t>(v.AsInteger())); break;
        default: return std::nullopt;
    }
    return m_order->Seek(key);
}

}  // namespace korvex
