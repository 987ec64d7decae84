// The secondary indexes of TParadoxTable: reading them at open, ordering the records by one,
// keeping their files right after every write, adding and deleting them.
#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/StoredPostError.h"
#include "engine/paradox/ParadoxCaseFold.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxTable.h"

namespace korvex {

void TParadoxTable::OpenIndexes(bool& readOnly) {
    m_indexes = std::make_unique<TPxIndexSet>(m_path, m_header, m_options.Exclusive, CacheBlocks());
    const std::string reason = m_indexes->CannotMaintain();
    if (!readOnly && !reason.empty()) {
        readOnly = true;
        m_props.ReadOnlyReason = reason;
    }
}

int64_t TParadoxTable::Natural(int64_t pos) const {
    return m_orderToNatural.empty() ? pos : m_orderToNatural[static_cast<size_t>(pos)];
}

int64_t TParadoxTable::Ordered(int64_t natural) const {
    return m_naturalToOrder.empty() ? natural : m_naturalToOrder[static_cast<size_t>(natural)];
}

void TParadoxTable::ReloadOrder() {
    m_orderToNatural.clear();
    m_naturalToOrder.clear();
    if (m_order.empty()) return;
    const TPxSecondaryIndex* index = m_indexes->Find(m_order);
    if (!index) throw EDBEngineError(kErrInvalidRequest, m_path + ": index '" + m_order + "' not found");
    m_orderToNatural = m_indexes->Order(*index, *m_blocks);
    m_naturalToOrder.assign(m_orderToNatural.size(), 0);
    for (size_t i = 0; i < m_orderToNatural.size(); ++i)
        m_naturalToOrder[static_cast<size_t>(m_orderToNatural[i])] = static_cast<int64_t>(i);
}

void TParadoxTable::SetOrder(const std::string& indexName) {
    SettlePending();
    const TPxReadGuard guard(m_db, !m_options.Exclusive);  // no post half written meanwhile
    RefreshIfChanged();
    if (!indexName.empty() && !m_indexes->Find(indexName))
        throw EDBEngineError(kErrInvalidRequest, m_path + ": index '" + indexName + "' not found");
    const std::string previous = m_order;
    m_order = indexName.empty() ? std::string() : m_indexes->Find(indexName)->Name;
    try {
        ReloadOrder();
    } catch (...) {
        m_order = previous;
        ReloadOrder();
        throw;
    }
}

void TParadoxTable::ChangeIndexes(const std::vector<uint8_t>* before, const std::vector<uint8_t>* after, TPxSlot at,
                                  const std::function<void()>& undo, const std::function<bool()>& stored) {
    try {
        if (!m_indexes->Indexes().empty() && !m_indexesStale) {
            const uint16_t block = after ? m_blocks->Map()[at.Block].Number : 0;
            if (m_indexes->Changed(before ? before->data() : nullptr, after ? after->data() : nullptr, block)) m_indexesStale = true;
        }
        // A shared open has written the X files of the post by now: the post is stored once the
        // table file is written, and when that fails the X files hold entries of a post that
        // is taken back.
        if (!m_options.Exclusive) m_blocks->Flush(false);
    } catch (const EDBEngineError& e) {
        m_indexesStale = true;
        TakeBack(e, undo, stored);
    }
}

// A shared open writes the undoing at once: a table file written half way (a full disk) may
// hold the post already, and only what the file holds counts. When the undoing cannot be
// written either, the file is read again as the next writer's mend reads it, and `stored`
// tells from it whether the post is there. Without `stored` (a key change, which may leave
// the record under both keys), and in an exclusive open, which writes later, the undoing in
// memory stands for the file and is written with the next flush.
void TParadoxTable::TakeBack(const EDBEngineError& failure, const std::function<void()>& undo, const std::function<bool()>& stored) {
    const EDBEngineError takenBack(failure.ErrorCode(), m_path + ": the post is taken back, nothing of it is kept (" + failure.what() + ")");
    const bool fileDecides = stored && !m_options.Exclusive;
    bool undone = false, written = false;
    try {
        undo();
        undone = true;
        if (fileDecides) m_blocks->Flush(false);
        written = true;
    } catch (const EDBEngineError&) {
    }
    if (written || (undone && !fileDecides)) throw takenBack;
    if (!fileDecides)
        throw StoredPostError(m_path, "the secondary index entries could not be written", failure,
                              "the indexes are written anew with the next change, when the table is closed or when it is next opened");
    bool there = false;
    try {
        m_header = ReadPxHeader(m_db);  // what the file holds, not what this open meant to write
        TakeChainAsStored();
        there = stored();
        ReloadOrder();
    } catch (const EDBEngineError& e) {
        throw EDBEngineError(failure.ErrorCode(), m_path + ": after a failed write (" + failure.what() +
                                                      ") the table file cannot be read back, so whether the post is in it is not known: " + e.what());
    }
    if (there)
        throw StoredPostError(m_path, "the table file and its indexes could not be written in full", failure,
                              "its header and indexes are mended with the next change, when the table is closed or when it is next opened");
    throw takenBack;  // the file does not hold it
}

void TParadoxTable::CheckUniqueIndexes(const std::vector<uint8_t>* before, const std::vector<uint8_t>& after, int64_t skip) {
    const auto byKey = [this](const uint8_t* key) -> const uint8_t* {
        bool found = false;
        const int64_t pos = LowerBound(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(m_keyBytes)), found);
        return found ? m_blocks->Record(m_blocks->Locate(pos)) : nullptr;
    };
    m_indexes->CheckUnique(before ? before->data() : nullptr, after.data(), skip, *m_blocks, m_indexesStale, byKey);
}

void TParadoxTable::FlushIndexes(bool durable) {
    if (!m_indexes) return;
    try {
        // Flushing merges the entries waiting in memory, which may show the index stale.
        if (!m_indexesStale && !m_indexes->Flush(durable)) m_indexesStale = true;
        if (m_indexesStale) m_indexes->RebuildAll(*m_blocks);
        m_indexesStale = false;
    } catch (const EDBEngineError&) {
        m_indexesStale = true;
        throw;
    }
}

void TParadoxTable::AfterPost(const std::vector<uint8_t>* before, int64_t wasAt, const std::vector<uint8_t>* after,
                              int64_t isAt) {
    const bool whole = !before && !after;
    if (whole && !m_indexes->Indexes().empty()) {
        m_indexesStale = true;
        FlushIndexes(false);
    }
    if (whole || m_orderToNatural.size() != static_cast<size_t>(m_blocks->Count() + (before ? 1 : 0) - (after ? 1 : 0)))
        ReloadOrder();
    else if (!m_order.empty())
        MoveInOrder(wasAt, isAt);
}

// Keeps the order right after one record left chain position wasAt and arrived at isAt (-1:
// none): other positions shift, the record takes its place by the index's entry order.
void TParadoxTable::MoveInOrder(int64_t wasAt, int64_t isAt) {
    if (wasAt >= 0) {
        m_orderToNatural.erase(m_orderToNatural.begin() + m_naturalToOrder[static_cast<size_t>(wasAt)]);
        for (auto& n : m_orderToNatural)
            if (n > wasAt) --n;
    }
    if (isAt >= 0) {
        for (auto& n : m_orderToNatural)
            if (n >= isAt) ++n;
        const TPxSecondaryIndex& index = *m_indexes->Find(m_order);
        auto entryOf = [&](int64_t natural) {
            return PxSecondaryEntry(index, m_header, m_blocks->Record(m_blocks->Locate(natural)), natural, 0, 0);
        };
        const std::string entry = entryOf(isAt);
        const auto at = std::lower_bound(m_orderToNatural.begin(), m_orderToNatural.end(), entry,
                                         [&, order = TPxEntryOrder(index)](int64_t n, const std::string& e) { return order(entryOf(n), e); });
        m_orderToNatural.insert(at, isAt);
    }
    m_naturalToOrder.assign(m_orderToNatural.size(), 0);
    for (size_t i = 0; i < m_orderToNatural.size(); ++i)
        m_naturalToOrder[static_cast<size_t>(m_orderToNatural[i])] = static_cast<int64_t>(i);
}

// The first position in the index order whose leading index fields are >= the values.
std::optional<int64_t> TParadoxTable::SeekInOrder(const TRecord& keyValues) {
    const TPxSecondaryIndex* index = m_indexes->Find(m_order);
    if (!index || index->Descending || keyValues.empty() || keyValues.size() > index->Fields.size() || !index->OrderKnown())
        return std::nullopt;
    // Callers read on from the seek while the values equal the key ignoring the case of ASCII
    // letters. In a case-insensitive index those values follow one another only when the key
    // is ASCII and the index's upper case agrees with ASCII's; else they read everything.
    const bool folds = index->FoldsCase();
    if (folds && !PxUpperCaseAgreesOnAscii(index->Upper)) return std::nullopt;
    std::string key;
    for (size_t i = 0; i < keyValues.size(); ++i) {
        const TPxField& f = m_header.Fields[static_cast<size_t>(index->Fields[i])];
        std::vector<uint8_t> bytes(static_cast<size_t>(f.Bytes));
        EncodePxValue(f, keyValues[i], bytes.data());
        if (folds && f.Code == kPxAlpha && std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x80; }))
            return std::nullopt;
        key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The key is the leading index fields of an entry: compared in the index's field order.
    const TPxKeyOrder order = index->FieldOrder();
    auto lessThanKey = [&](int64_t natural, const std::string& k) {
        const std::string entry = PxSecondaryEntry(*index, m_header, m_blocks->Record(m_blocks->Locate(natural)), natural, 0, 0);
        return order.Compare(reinterpret_cast<const uint8_t*>(entry.data()), reinterpret_cast<const uint8_t*>(k.data()), k.size()) < 0;
    };
    const auto it = std::lower_bound(m_orderToNatural.begin(), m_orderToNatural.end(), key, lessThanKey);
    return static_cast<int64_t>(it - m_orderToNatural.begin());
}

// Byte order keeps the values of a prefix together; the language drivers' orders do not.
bool TParadoxTable::PrefixesAdjacent() const {
    if (m_order.empty()) return m_keyOrder.Bytewise();
    const TPxSecondaryIndex* index = m_indexes->Find(m_order);
    return index && index->FieldOrder().Bytewise();
}

void TParadoxTable::AddIndex(const TIndexDef& def) {
    SettlePending();
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": adding an index needs the table opened exclusively");
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    PreparePost();
    m_indexes->Add(def, m_defs, *m_blocks);
}

void TParadoxTable::DeleteIndex(const std::string& name) {
    SettlePending();
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": deleting an index needs the table opened exclusively");
    if (const TPxSecondaryIndex* ix = m_indexes->Find(name)) {
        // A dependent's link is kept through the index over its foreign key: the index stays
        // while the validity file names the link.
        std::vector<int> fields;
        for (int f : ix->Fields) fields.push_back(f + 1);
        for (const auto& link : m_links)
            if (!link.IsMaster && link.ThisFields == fields)
                throw EDBEngineError(kErrInvalidRequest, m_path + ": index '" + ix->Name +
                                                             "' serves the referential-integrity link '" + link.Name + "'");
        if (ix->Name == m_order) SetOrder("");
    }
    m_indexes->Remove(name);
}

}  // namespace korvex
