/*
 * Builds the indexes of a rewritten table from its blocks as they are written. The constructor
 * decides once whether the secondary entries fit in memory, Add fills one run per index, AddTo
 * hands leaves and runs to the file swap, and Adopt then settles the table. Blocks must arrive in
 * chain order, because record numbers are counted along the way.
 */
#include "engine/paradox/ParadoxIndexGathering.h"

#include <span>

#include "engine/paradox/ParadoxIndexSet.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"
#include "foundation/FileUtil.h"

namespace korvex {

TParadoxTable::TIndexGathering::TIndexGathering(TParadoxTable& table, int64_t records) : m_table(table) {
    const auto& indexes = table.m_indexes->Indexes();
    size_t bytes = 0;
    for (const auto& ix : indexes) bytes += static_cast<size_t>(ix.Header.RecordSize());
    // At 40 entry bytes per record, 13,421,772 records still fit; beyond that m_runs stays empty
    // and Add collects at most the leaves.
    if (bytes * static_cast<size_t>(records) > kGatherBytes) return;
    m_gather = true;
    for (const auto& ix : indexes) m_runs.emplace_back(static_cast<size_t>(ix.Header.RecordSize()) * static_cast<size_t>(records));
    m_used.assign(indexes.size(), 0);
}

void TParadoxTable::TIndexGathering::Add(uint16_t number, const uint8_t* records, size_t count) {
    const size_t rs = static_cast<size_t>(m_table.m_header.RecordSize());
    // A leaf carries the key of its block's first record, so an empty block gets none.
    if (m_table.m_keyBytes > 0 && count > 0) m_leaves.push_back({m_table.KeyOf(records), number, static_cast<int>(count)});
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const TPxSecondaryIndex& ix = m_table.m_indexes->Indexes()[i];
        const size_t xrs = static_cast<size_t>(ix.Header.RecordSize());
        uint8_t* run = m_runs[i].Data() + m_used[i];
        m_used[i] += count * xrs;  // within the records counted at the start
        for (size_t s = 0; s < count; ++s)
            PxSecondaryEntryTo(ix, m_table.m_header, records + s * rs, m_recNo + static_cast<int64_t>(s), number,
                               static_cast<int>(s), run + s * xrs);
    }
    m_recNo += static_cast<int64_t>(count);
}

void TParadoxTable::TIndexGathering::AddTo(TFileSwap& swap) {
    if (m_table.m_keyBytes > 0) WritePxPrimaryIndex(CompanionPath(m_table.m_path, ".px"), m_table.m_header, m_leaves, kPxPrimaryIndex, &swap);
    if (!m_gather) return;
    std::vector<std::span<const uint8_t>> runs;
    // Only the filled part is passed, as `records` was a maximum; RebuildAll pairs runs with
    // indexes by position.
    for (size_t i = 0; i < m_runs.size(); ++i) runs.emplace_back(m_runs[i].Data(), m_used[i]);
    m_table.m_indexes->RebuildAll(runs, &swap);
}

void TParadoxTable::TIndexGathering::Adopt() {
    if (!m_gather) return m_table.AfterPost(nullptr, -1, nullptr, -1);  // every index from the blocks
    m_table.m_indexesStale = false;
    m_table.ReloadOrder();
}

}  // namespace korvex
