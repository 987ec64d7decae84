// TDBaseTable: the unfinished-write mark. Every post sets table header byte 14 (dBASE IV's
// "incomplete transaction" flag, docs/formats/dbase.md "Table header") under the record-count
// lock before it changes a file, and clears it once the table and its indexes agree again.
// An open for writing, or a post of an open that left no mark itself, that finds the mark set
// under the same lock knows a writer died or failed in the middle of a post: it writes the
// indexes anew from the records and clears it (docs/formats/dbase.md "Killed writers").
#include <exception>

#include "engine/dbase/DBaseTable.h"

namespace korvex {

namespace {

constexpr uint64_t kWriteMarkAt = 14;  // dbase.md "Table header"
constexpr char kEndOfFile = 0x1A;      // dbase.md "Records"

}  // namespace

// The mark found set when this open left none: another writer died or failed in the middle of
// a post since this open began. What it left is mended before this post builds on it (and
// before this post's end clears the mark).
TDBaseTable::TWriteMark::TWriteMark(TDBaseTable& table)
    : m_table(table), m_exceptions(std::uncaught_exceptions()) {
    if (!m_table.m_markStays && m_table.WriteMarkSet()) m_table.MendAfterKilledWriter();
    m_table.SetWriteMark(true);
}

// A post that ends in an error may have left an index part-written: the mark stays for the
// next open, and no later post of this open clears it.
TDBaseTable::TWriteMark::~TWriteMark() {
    if (std::uncaught_exceptions() > m_exceptions) m_table.m_markStays = true;
    if (m_table.m_markStays) return;
    try {
        m_table.SetWriteMark(false);
    } catch (...) {
        m_table.m_markStays = true;  // set still: the next open writes the indexes anew
    }
}

void TDBaseTable::SetWriteMark(bool on) { m_file->WriteAt(kWriteMarkAt, std::string(1, on ? '\x01' : '\0')); }

bool TDBaseTable::WriteMarkSet() const {
    char mark = 0;
    m_file->ReadAt(kWriteMarkAt, &mark, 1);
    return mark != 0;
}

void TDBaseTable::RepairAfterKilledWriter() {
    if (m_props.ReadOnly) return;
    m_file->LockCount();
    struct TUnlock {
        TDBaseFile& File;
        ~TUnlock() { File.UnlockCount(); }
    } unlock{*m_file};
    if (WriteMarkSet()) MendAfterKilledWriter();
}

// Under the writer lock, with this open's count caught up with the header's.
void TDBaseTable::MendAfterKilledWriter() {
    // A record written and not yet counted was never posted: it goes.
    const uint64_t end = RecordOffset(m_physCount);
    if (m_file->Size() > end + 1) {
        m_file->Truncate(end);
        m_file->WriteAt(end, std::string(1, kEndOfFile));
    }
    // An abort leaves the mark set: the next open for writing starts again.
    if (m_mdx) RebuildIndex();
    RebuildSingleIndexes();
    SetWriteMark(false);
}

}  // namespace korvex
