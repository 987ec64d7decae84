// TParadoxTable filled from another Paradox table by their bytes (TPxBlockCopy): the source is
// read under its own lock, after its buffered changes are written, and this table, opened
// exclusively, is written through its own file and then read afresh, as an open would.
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxBlockCopy.h"
#include "engine/paradox/ParadoxTable.h"

namespace korvex {

bool TParadoxTable::FillByBlocks(TTableDriver& source, bool ordered, const std::function<void(int64_t records)>& progress) {
    auto* const from = dynamic_cast<TParadoxTable*>(&source);
    if (!from || from == this) return false;
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": filling a table by blocks needs it opened exclusively");
    from->Flush();
    Flush();
    TPxWriteGuard noWriters(from->m_db, !from->m_options.Exclusive);
    TPxBlockCopy copy(from->m_db, ReadPxHeader(from->m_db), m_db, ReadPxHeader(m_db));
    if (!copy.Possible() || (ordered && !copy.Keyed())) return false;
    copy.Run(progress);
    if (m_mb) {  // copied over: read afresh
        TPxFile mb(m_mb->Path(), TPxFile::TMode::ReadWrite);
        mb.SetCipher(m_mb->File().Cipher());
        m_mb = std::make_unique<TPxBlobFile>(std::move(mb));
    }
    m_header = ReadPxHeader(m_db);
    m_blocks->Reset();
    m_index.reset();
    m_deleted.clear();
    AfterPost(nullptr, -1, nullptr, -1);
    return true;
}

}  // namespace korvex
