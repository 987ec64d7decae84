// TParadoxTable: the unfinished-write mark, the file `<table>.db.writing` beside the table
// (docs/formats/paradox.md "Killed writers"). A shared open's post and every Flush make it,
// under the writer lock, before their first write and remove it after their last. Made with
// O_EXCL: finding it there means a writer died or failed in the middle of its writes, and the
// one that finds it (the next open for writing, or the next post) mends the table first: the
// header's record count from the chain, the .px checked against the blocks, every secondary
// index written anew.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "engine/paradox/ParadoxTable.h"
#include "foundation/FileFaults.h"

namespace korvex {

namespace {

std::string MarkPath(const std::string& table) { return table + ".writing"; }

}  // namespace

TParadoxTable::TWriteMark::TWriteMark(TParadoxTable& table, bool active)
    : m_table(table), m_active(active), m_exceptions(std::uncaught_exceptions()), m_writes(TFileFaults::Counted(TFileOp::Write)) {
    if (!m_active) return;
    const int fd = ::open(MarkPath(m_table.m_path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // A folder where no file can be made gets no mark; the table's own writes still report.
    if (errno != EEXIST) {
        m_active = false;
        return;
    }
    // This open left it: what it took back in memory is written with this write.
    if (m_table.m_markStays) return;
    try {
        m_table.MendAfterKilledWriter();
    } catch (...) {
        m_table.m_markStays = true;
        throw;
    }
}

// A write that ends in an error leaves the mark, and no later one of this open removes it.
TParadoxTable::TWriteMark::~TWriteMark() {
    if (!m_active) return;
    if (std::uncaught_exceptions() > m_exceptions && TFileFaults::Counted(TFileOp::Write) != m_writes) m_table.m_markStays = true;
    if (!m_table.m_markStays) ::unlink(MarkPath(m_table.m_path).c_str());
}

// Under the writer lock, with the mark there: what a post stopped half way may have left.
void TParadoxTable::MendAfterKilledWriter() {
    RefreshIfChanged();
    TakeChainAsStored();
    if (m_keyBytes > 0) Index();  // read and checked against the chain, written anew when stale
    FlushAll(true);
}

// The table as its file holds it, changes in memory dropped; the header's counts follow the
// chain (a post stopped half way leaves them behind it) and are written with the next flush,
// the secondary indexes written anew.
void TParadoxTable::TakeChainAsStored() {
    m_blocks->Reset();
    // The chain is authoritative once walked: the header may lag behind it.
    const std::vector<TPxBlockRef>& chain = m_blocks->WalkAll();
    int64_t records = 0;
    for (const TPxBlockRef& b : chain) records += b.Count;
    m_header.Set32(pxh::kNumRecords, static_cast<uint32_t>(records));
    m_header.Set16(pxh::kFirstBlock, chain.empty() ? 0u : chain.front().Number);
    m_header.Set16(pxh::kLastBlock, chain.empty() ? 0u : chain.back().Number);
    m_blocks->TouchHeader();
    m_index.reset();
    m_indexUnchecked = m_keyBytes > 0;
    if (m_indexes && !m_indexes->Indexes().empty()) m_indexesStale = true;
}

// An open for writing mends what a writer killed in the middle of a post left.
void TParadoxTable::MendAtOpen() {
    if (m_props.ReadOnly) return;
    TPxWriteGuard guard(m_db, !m_options.Exclusive);
    const TWriteMark mark(*this, true);
}

}  // namespace korvex
