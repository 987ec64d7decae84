// Deferred inserts of TParadoxTable: an exclusive open of a keyed table keeps inserted
// records apart, in key order, and settles them into the table before anything else reads or
// changes it: one by one when few wait, else by writing the table file anew in one pass.
#include <algorithm>
#include <span>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/paradox/ParadoxIndexGathering.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"
#include "engine/paradox/ParadoxTable.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

// Records waiting apart at most (their bytes and their ordered keys), then settled.
constexpr size_t kPendingRecordBytes = size_t{256} << 20;
// Fewer waiting records than this, or than an eighth of the table's, go in one by one; more
// are merged with the table's records into a new table file.
constexpr size_t kOneByOneRecords = 4096;

}  // namespace

// Nothing reads the blocks between the inserts of an exclusive open without a secondary
// order, so the records can wait. A shared open writes every post for other programs; a
// unique secondary index checks each insert against its entries, which the records name.
bool TParadoxTable::DefersInserts() const {
    if (!m_options.Exclusive || m_keyBytes == 0 || !m_order.empty()) return false;
    const auto& indexes = m_indexes->Indexes();
    return std::none_of(indexes.begin(), indexes.end(), [](const TPxSecondaryIndex& ix) { return ix.Unique(); });
}

// The record's position is the one it will have once settled: the table's records below its
// key and the waiting ones below it.
int64_t TParadoxTable::DeferInsert(const TRecord& values, std::vector<uint8_t>& bytes, int64_t lastAutoInc) {
    if (!m_pending)
        m_pending = std::make_unique<TPxPendingRecords>(static_cast<size_t>(m_header.RecordSize()),
                                                        static_cast<size_t>(m_keyBytes), m_keyOrder);
    bool found = false;
    const int64_t inTable = m_blocks->Count() > 0 ? LowerBound(KeyOf(bytes.data()), found) : 0;
    if (!found && m_mb) m_pending->Rank(bytes.data(), found);  // no blobs are stored for a record that cannot go in
    if (found) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    const int64_t room = int64_t{0xFFFF} * m_header.RecordsPerBlock();
    if (m_blocks->Count() + static_cast<int64_t>(m_pending->Count()) >= room)
        throw EDBEngineError(kErrValueOutOfRange, m_path + ": table is full");
    StoreBlobs(values, bytes, nullptr);
    const int64_t rank = m_pending->Add(bytes.data());
    if (rank < 0) throw EDBEngineError(kErrKeyViolation, m_path + ": key violation");
    m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(lastAutoInc));
    m_blocks->TouchHeader();
    if (m_pending->Bytes() >= kPendingRecordBytes) SettlePending();
    return inTable + rank;
}

// An abort or a failure loses the records that are not in the table yet, as a write cache
// loses its changes; their blobs stay in the blob file (unreferenced) until it is packed.
void TParadoxTable::SettlePending() {
    if (!m_pending || m_pending->Empty()) return;
    const std::vector<uint32_t> order = m_pending->InOrder();
    size_t done = 0;
    try {
        const size_t inTable = static_cast<size_t>(m_blocks->Count());
        if (order.size() < std::max(kOneByOneRecords, inTable / 8)) SettleOneByOne(order, done);
        else RewriteWithPending(order, done);
    } catch (...) {  // order[done..] are lost
        m_pending->Clear();
        throw;
    }
    m_pending->Clear();
}

void TParadoxTable::SettleOneByOne(const std::vector<uint32_t>& order, size_t& done) {
    TProgressReporter progress("Inserting into " + BaseName(m_path), static_cast<int64_t>(order.size()), 256);
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    std::vector<uint8_t> bytes;
    PreparePost();
    for (; done < order.size(); ++done) {
        progress.Step(static_cast<int64_t>(done));
        const uint8_t* record = m_pending->Record(order[done]);
        bytes.assign(record, record + rs);
        try {
            PutRecord(bytes, std::nullopt);
        } catch (const EDBEngineError& e) {
            // Out of block numbers (blocks split half full): the table written anew in full
            // blocks holds them.
            if (e.ErrorCode() != kErrValueOutOfRange) throw;
            RewriteWithPending(order, done);
            return;
        }
    }
    progress.Done();
}

// The table's records (in chain order) and the waiting ones merged by key into a new table
// file, which takes the table's name in one swap with its indexes, written from entries
// gathered on the way. Until the swap the table's files stay as they were.
void TParadoxTable::RewriteWithPending(const std::vector<uint32_t>& order, size_t& done) {
    const std::vector<TPxBlockRef>& chain = m_blocks->WalkAll();
    const int64_t total = m_blocks->Count() + static_cast<int64_t>(order.size() - done);
    TProgressReporter progress("Inserting into " + BaseName(m_path), total, 4096);
    size_t block = 0, waiting = done;
    int slot = 0;
    int64_t written = 0;
    TIndexGathering gathered(*this, total);
    TFileSwap swap(m_path);
    WriteFreshDb(
        [&]() -> const uint8_t* {
            progress.Step(written++);
            while (block < chain.size() && slot >= chain[block].Count) ++block, slot = 0;
            const uint8_t* inTable = block < chain.size() ? m_blocks->Record({block, slot}) : nullptr;
            if (waiting < order.size()) {
                if (waiting + 16 < order.size()) __builtin_prefetch(m_pending->Record(order[waiting + 16]));  // they lie in the order they came
                const uint8_t* record = m_pending->Record(order[waiting]);
                // An equal key comes only from a table whose records are out of key order,
                // where the check at the insert can miss it: both records are kept (the
                // integrity check reports the pair), since the waiting one was reported stored.
                if (!inTable || m_keyOrder.Compare(inTable, record, static_cast<size_t>(m_keyBytes)) >= 0) {
                    ++waiting;
                    return record;
                }
            }
            if (inTable) ++slot;
            return inTable;
        },
        gathered, swap);
    done = order.size();
    progress.Done();
    gathered.Adopt();
}

}  // namespace korvex
