// TPxIndexSet: the secondary indexes of one open Paradox table. It gives the order of the
// records under an index (from the index file when it is current, else sorted here), rebuilds
// every index file after a post, and adds and removes indexes. It owns no open file; the
// table driver owns it and hands it the block chain. Layout: docs/formats/paradox.md,
// "Secondary indexes".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/paradox/ParadoxBlocks.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"

namespace korvex {

class TPxIndexSet {
public:
    // Reads the header of every X file beside the table; a damaged one is left out and noted.
    TPxIndexSet(const std::string& dbPath, const TPxHeader& table);

    const std::vector<TPxSecondaryIndex>& Indexes() const { return m_indexes; }
    std::vector<TIndexDef> Defs() const;
    // nullptr when the table has no index of that name (any letter case).
    const TPxSecondaryIndex* Find(const std::string& name) const;
    // Why the indexes cannot be kept up to date by our writes; "" when they can.
    std::string CannotMaintain() const;

    // The chain positions of the records in the index's order.
    std::vector<int64_t> Order(const TPxSecondaryIndex& index, TPxBlocks& blocks);
    // Writes every index file anew from the table's records.
    void RebuildAll(TPxBlocks& blocks);
    // Creates the files of a new index over the table's fields and builds it.
    void Add(const TIndexDef& def, const std::vector<TFieldDef>& fields, TPxBlocks& blocks);
    // Removes the index's files.
    void Remove(const std::string& name);

private:
    std::vector<std::string> Entries(const TPxSecondaryIndex& index, TPxBlocks& blocks);
    std::vector<int64_t> OrderFromFile(const TPxSecondaryIndex& index, TPxBlocks& blocks);

    std::string m_path;
    const TPxHeader& m_table;
    std::vector<TPxSecondaryIndex> m_indexes;
    std::string m_damaged;  // the first X file that could not be read
};

}  // namespace korvex
