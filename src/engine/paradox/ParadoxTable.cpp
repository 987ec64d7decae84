#include "engine/paradox/ParadoxTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxKeyOrder.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "engine/paradox/ParadoxValidity.h"
#include "foundation/FileUtil.h"

namespace korvex {

TParadoxTable::TParadoxTable(const std::string& path, const TOpenOptions& options)
    : m_path(path), m_options(options) {
    OpenFiles(options);
    m_blocks = std::make_unique<TPxBlocks>(m_db, m_header, CacheBlocks());
    for (size_t i = 0; i < m_header.Fields.size(); ++i)
        m_defs.push_back(PxFieldDef(m_header.Fields[i], static_cast<int>(i) + 1));
    for (int i = 0; i < m_header.KeyFields(); ++i) m_keyBytes += m_header.Fields[static_cast<size_t>(i)].Bytes;
    m_keyOrder = PxPrimaryKeyOrder(m_header);
    m_props.TableType = "PARADOX";
    m_props.TableLevel = m_header.Level();
    m_props.CodePage = m_header.CodePage();
    if (const TPxCollation* order = PxHeaderCollation(m_header)) m_props.SortOrder = order->Name();
    LoadValidity();
    MendAtOpen();
}

// A .val that does not read or describes other fields is left alone: the table opens
// without its checks, and the integrity check says why.
void TParadoxTable::LoadValidity() {
    const auto path = FindPxValidityFile(m_path);
    if (!path) return;
    try {
        const TPxValidity val = ReadPxValidity(*path);
        if (!PxValidityFieldsFit(val, m_header)) return;
        for (const auto& check : val.Checks) m_defs[static_cast<size_t>(check.Field)].Required = check.Required;
        m_links = val.Links;
        m_props.RefIntChecks = static_cast<int>(m_links.size());
    } catch (const EDBEngineError&) {
        // damaged, or a form this version does not read: opened without its checks
    }
}

std::string TParadoxTable::ValidityBeyondRequired() {
    const auto path = FindPxValidityFile(m_path);
    if (!path) return {};
    try {
        const TPxValidity val = ReadPxValidity(*path);
        const bool onlyRequired = val.Links.empty() && std::all_of(val.Checks.begin(), val.Checks.end(), [](const TPxFieldCheck& c) {
            return c.Min.empty() && c.Max.empty() && c.Default.empty() && c.Picture.empty() && c.LookupTable.empty();
        });
        return onlyRequired ? std::string() : *path;
    } catch (const EDBEngineError&) {
        return *path;  // unreadable: nothing of it can be carried over
    }
}

// A required field must hold a value: null, and the empty text a record stores as null, are
// refused (an autoincrement field gets its value before this).
void TParadoxTable::CheckRequired(const TRecord& record) const {
    for (size_t i = 0; i < m_defs.size() && i < record.size(); ++i) {
        const TValue& v = record[i];
        const bool empty = v.IsNull() || ((v.Kind() == TValueKind::Text || v.Kind() == TValueKind::Bytes) && v.AsBytes().empty());
        if (m_defs[i].Required && empty)
            throw EDBEngineError(kErrRequiredField, m_path + ": field '" + m_defs[i].Name + "' must have a value");
    }
}

TParadoxTable::~TParadoxTable() {
    // A destructor cannot report; Close and Flush write first and do report. Records that
    // cannot be settled do not keep the other changes from being written.
    try {
        SettlePending();
    } catch (...) {
    }
    try {
        TParadoxTable::Flush();
    } catch (...) {
    }
}

void TParadoxTable::OpenFiles(const TOpenOptions& options) {
    RecoverTableSwap(m_path, options.ReadOnly);  // a pack or restructure a dead process left
    bool readOnly = options.ReadOnly;
    try {
        m_db = TPxFile(m_path, readOnly ? TPxFile::TMode::ReadOnly : TPxFile::TMode::ReadWrite);
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != kErrReadOnly) throw;
        m_db = TPxFile(m_path, TPxFile::TMode::ReadOnly);
        readOnly = true;
        m_props.ReadOnlyReason = "The table file is read-only.";
    }
    if (!m_db.TryLock(options.Exclusive))
        m_db.Fail(kErrFileLocked, options.Exclusive ? "table is in use by another program"
                                                    : "table is open exclusively in another program");
    m_db.MapForReading();  // no writer shortens a .db in place (pack and empty rename a new one)
    {
        // A post grows the file and rewrites the header's block count one after the other:
        // read the header under the writer's range, or the count may pass the size read first.
        const TPxReadGuard guard(m_db, !options.Exclusive);
        m_header = ReadPxHeader(m_db);
    }
    if (m_header.FileType() != kPxKeyedDb && m_header.FileType() != kPxUnkeyedDb)
        m_db.Fail(kErrCorruptFile, "not a Paradox table file");
    const uint32_t key = m_header.EncryptionKey();
    UnlockPxTable(m_db, m_header, options.Passwords);
    const bool blobs = std::any_of(m_header.Fields.begin(), m_header.Fields.end(),
                                   [](const TPxField& f) { return IsPxBlobCode(f.Code); });
    if (blobs) {
        const std::string mbPath = CompanionPath(m_path, ".mb");
        try {
            TPxFile mb(mbPath, readOnly ? TPxFile::TMode::ReadOnly : TPxFile::TMode::ReadWrite);
            mb.SetCipher(TPxCipher::ForBlob(key));
            m_mb = std::make_unique<TPxBlobFile>(std::move(mb));
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() == kErrFileNotFound)
                m_db.Fail(kErrFileNotFound, "blob file " + BaseName(mbPath) + " is missing");
            throw;
        }
    }
    OpenIndexes(readOnly);
    CheckSortOrder(readOnly);
    if (options.ReadOnly) m_props.ReadOnlyReason = "Opened read-only.";
    m_props.ReadOnly = readOnly;
}

// Alpha keys in a sort order we cannot reproduce would go out of order with our writes.
void TParadoxTable::CheckSortOrder(bool& readOnly) {
    bool alphaKey = false;
    for (int i = 0; i < m_header.KeyFields(); ++i) alphaKey = alphaKey || m_header.Fields[static_cast<size_t>(i)].Code == kPxAlpha;
    if (readOnly || !alphaKey || PxHeaderCollation(m_header)) return;
    readOnly = true;
    const std::string order = m_header.SortOrder.empty() ? "code " + std::to_string(m_header.Raw[pxh::kSortOrder])
                                                          : "'" + m_header.SortOrder + "'";
    m_props.ReadOnlyReason = "The table's Alpha keys follow the sort order " + order +
                             ", which this version cannot keep; it is open read-only.";
}

std::vector<TIndexDef> TParadoxTable::IndexDefs() const {
    std::vector<TIndexDef> defs;
    if (m_header.KeyFields() > 0) {
        TIndexDef primary;
        for (int i = 0; i < m_header.KeyFields(); ++i)
            primary.Fields += (i ? ";" : "") + m_defs[static_cast<size_t>(i)].Name;
        primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
        defs.push_back(primary);
    }
    for (auto& def : m_indexes->Defs()) defs.push_back(def);
    return defs;
}

// Another program wrote the table when its header is not the one this open wrote last. After a
// post that could not be written and was taken back, the cache still holds the changes that put
// the file right again; they go out with the next flush unless another program wrote since.
void TParadoxTable::RefreshIfChanged() {
    if (m_options.Exclusive) return;
    uint8_t now[pxh::kCommonSize];
    m_db.ReadAt(0, now, sizeof now);
    if (std::memcmp(now, m_blocks->WrittenHeader().data(), sizeof now) == 0) return;
    m_header = ReadPxHeader(m_db);
    m_blocks->Reset();
    m_index.reset();
    ReloadOrder();
}

int64_t TParadoxTable::RecordCount() {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    return m_blocks->Count();
}

void TParadoxTable::CheckPosition(int64_t pos) {
    if (pos < 0 || pos >= m_blocks->Count())
        throw EDBEngineError(kErrRecordNotFound, m_path + ": no record at position " + std::to_string(pos));
}

TValue TParadoxTable::FieldValue(const uint8_t* record, size_t field) const {
    const TPxField& f = m_header.Fields[field];
    if (!IsPxBlobCode(f.Code)) return DecodePxValue(f, record + f.Offset);
    try {
        return m_mb->Read(f, record + f.Offset);
    } catch (const EDBEngineError& e) {
        return BlobDamage(f, e.what());
    }
}

// A blob that cannot be read shows as unreadable; the other values stay readable, and the
// table turns read-only so that no post replaces the damaged reference.
TValue TParadoxTable::BlobDamage(const TPxField& f, const std::string& what) const {
    const std::string why = what + " (field " + f.Name + ")";
    if (m_blobDamage.empty())
        m_blobDamage = "A blob of the table cannot be read (" + why + "); the table is open read-only.";
    return TValue::Unreadable(why);
}

// Writes made before the damage was met still go out with the next flush.
TCursorProps TParadoxTable::CursorProps() const {
    TCursorProps props = m_props;
    if (!m_blobDamage.empty() && !props.ReadOnly) {
        props.ReadOnly = true;
        props.ReadOnlyReason = m_blobDamage;
    }
    return props;
}

void TParadoxTable::ReadRecord(int64_t pos, TRecord& out) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    CheckPosition(pos);
    const uint8_t* bytes = m_blocks->Record(m_blocks->Locate(Natural(pos)));
    out.resize(m_header.Fields.size());
    for (size_t i = 0; i < m_header.Fields.size(); ++i) out[i] = FieldValue(bytes, i);
}

void TParadoxTable::ReadFields(int64_t pos, const std::vector<bool>& wanted, TRecord& out) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    CheckPosition(pos);
    const uint8_t* bytes = m_blocks->Record(m_blocks->Locate(Natural(pos)));
    out.resize(m_header.Fields.size());
    for (size_t i = 0; i < m_header.Fields.size() && i < wanted.size(); ++i)
        if (wanted[i]) out[i] = FieldValue(bytes, i);
}

int TParadoxTable::KeyCompare(const uint8_t* record, const std::string& key) const {
    return m_keyOrder.Compare(record, reinterpret_cast<const uint8_t*>(key.data()), key.size());
}

std::unique_ptr<TPxIndexTree> TParadoxTable::NewPrimaryTree() const {
    TPxKeyLess less;
    if (!m_keyOrder.Bytewise())
        less = [order = m_keyOrder, bytes = static_cast<size_t>(m_keyBytes)](const uint8_t* a, const uint8_t* b) {
            return order.Compare(a, b, bytes) < 0;
        };
    return std::make_unique<TPxIndexTree>(CompanionPath(m_path, ".px"), m_header, kPxPrimaryIndex, std::move(less));
}

std::string TParadoxTable::KeyOf(const uint8_t* bytes) const {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(m_keyBytes));
}

std::string TParadoxTable::Bookmark(int64_t pos) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    CheckPosition(pos);
    if (m_keyBytes > 0) return "K" + KeyOf(m_blocks->Record(m_blocks->Locate(Natural(pos))));
    return "P" + std::to_string(Natural(pos)) + ":" + std::to_string(m_deleted.size());
}

std::optional<int64_t> TParadoxTable::PositionOf(const std::string& bookmark) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    if (bookmark.size() > 1 && bookmark[0] == 'K' && m_keyBytes > 0) {
        bool found = false;
        const int64_t pos = LowerBound(bookmark.substr(1), found);
        return found ? std::optional<int64_t>(Ordered(pos)) : std::nullopt;
    }
    long long pos = 0;
    size_t since = 0;
    if (bookmark.empty() || bookmark[0] != 'P' || std::sscanf(bookmark.c_str() + 1, "%lld:%zu", &pos, &since) != 2)
        return std::nullopt;
    // Unkeyed tables append, so only the deletes since the bookmark move a record.
    for (size_t i = since; i < m_deleted.size(); ++i) {
        if (m_deleted[i] == pos) return std::nullopt;
        if (m_deleted[i] < pos) --pos;
    }
    if (pos < 0 || pos >= m_blocks->Count()) return std::nullopt;
    return Ordered(pos);
}

int64_t TParadoxTable::LowerBound(const std::string& key, bool& found) {
    if (m_index && m_blocks->Count() > 0 && m_index->Leaves() == m_blocks->Map().size()) {
        const TPxSlot at = KeySlot(key, found);
        return m_index->RecordsBefore(at.Block) + at.Slot;
    }
    int64_t lo = 0, hi = m_blocks->Count();
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const uint8_t* rec = m_blocks->Record(m_blocks->Locate(mid));
        if (KeyCompare(rec, key) < 0) lo = mid + 1;
        else hi = mid;
    }
    found = lo < m_blocks->Count() && KeyCompare(m_blocks->Record(m_blocks->Locate(lo)), key) == 0;
    return lo;
}

TPxSlot TParadoxTable::KeySlot(const std::string& key, bool& found) {
    const size_t block = m_index->FindLeaf(key);
    const int count = m_blocks->Map()[block].Count;
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    const uint8_t* records = m_blocks->Record({block, 0});
    const int lo = PxBlockLowerBound(records, count, rs, [&](const uint8_t* r) { return KeyCompare(r, key) < 0; });
    found = lo < count && KeyCompare(records + static_cast<size_t>(lo) * rs, key) == 0;
    return {block, lo};
}

std::optional<int64_t> TParadoxTable::SeekKey(const TRecord& keyValues) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    if (!m_order.empty()) return SeekInOrder(keyValues);
    if (m_keyBytes == 0 || keyValues.empty()) return std::nullopt;
    std::string key;
    for (size_t i = 0; i < keyValues.size() && i < static_cast<size_t>(m_header.KeyFields()); ++i) {
        const TPxField& f = m_header.Fields[i];
        std::vector<uint8_t> bytes(static_cast<size_t>(f.Bytes));
        EncodePxValue(f, keyValues[i], bytes.data());
        key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A sound .px finds the block in a few steps; loading it once costs one pass over the
    // block headers. A stale one is not rebuilt here: a lookup never writes, so the search
    // then goes by position.
    if (!m_index && m_blocks->Count() > 0) {
        auto index = NewPrimaryTree();
        // A read-only table (read-only media included) never writes its index: opened to read.
        if (index->Load(m_blocks->WalkAll(), m_props.ReadOnly)) m_index = std::move(index);
    }
    bool found = false;
    return LowerBound(key, found);
}

}  // namespace korvex
