// TPxBlockCopy: the fast way of filling a rebuilt Paradox table from the old one. When every
// field of the new table is an unchanged field of the old one (same type and size, perhaps
// moved) or a new one, the records are converted at the byte level, block by block: the kept
// fields' bytes are copied, new fields stay blank, the blocks are packed full and written in
// order, then the header and the primary index. The driver (TParadoxTable::FillByBlocks)
// holds both tables' locks and lends it their table files; it owns nothing beyond the call.
// Layouts: docs/formats/paradox.md; where it is used: docs/restructure.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

class TPxFile;

class TPxBlockCopy {
public:
    // Told the records copied so far after each block; may throw (EAbort) to stop the copy.
    using TProgress = std::function<void(int64_t records)>;

    // The two table files and their headers as the files hold them now. `dest` is a table
    // just created, still empty.
    TPxBlockCopy(const TPxFile& source, TPxHeader old, TPxFile& dest, TPxHeader fresh);

    // Whether the records can be copied by their bytes: neither table is protected, the
    // kept fields have the same type and size, no new field is an autoincrement field (the
    // record copy numbers those), a keyed new table has the old key fields in the old order
    // (and sort order), and blob values are either all kept (the blob file is copied whole)
    // or none is.
    bool Possible() const { return m_possible; }
    // Whether the new table has a primary key (and so its own record order).
    bool Keyed() const { return m_new.KeyFields() > 0; }

    // Fills `dest` with every record of `source` (no record order of its own: the chain's
    // order, which for keyed tables is the key order), telling `progress` after each block.
    // Writes the table file, syncs it, then its primary index and, when kept, the blob file.
    // A failure or an abort leaves `dest` partly written; the caller discards it.
    // Requires: Possible().
    void Run(const TProgress& progress);

private:
    struct TPiece {
        int From = 0;  // offset in the old record
        int To = 0;    // offset in the new record
        int Bytes = 0;
    };

    void Plan();
    void PlanBlanks();
    bool PlanKeys() const;

    const TPxFile& m_source;
    TPxFile& m_dest;
    TPxHeader m_old, m_new;
    std::vector<TPiece> m_pieces;  // kept fields, merged where they run on in both records
    std::vector<TPiece> m_blanks;  // the rest of the new record
    bool m_possible = false;
    bool m_copyBlobs = false;
    bool m_keepSerial = false;  // the new table's autoincrement field is an old one
};

}  // namespace korvex
