// TDBaseTable::Pack and EmptyTable: the records kept (the live ones; none for an empty), their
// memos and their entries in every index are copied into new files beside the table, which
// then replace the table's files in one file swap (docs/formats/file-swap.md): the memo file,
// the production index, the single indexes, the table file last. Until the swap the table is
// untouched, so an abort or a failure loses nothing; a process that dies in the swap leaves its
// journal, from which the next open completes the swap or rolls it back.
#include <cstdio>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseFieldCodec.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

constexpr size_t kWriteChunk = 1 << 20;
constexpr char kEndOfFile = 0x1A;  // dbase.md "Records"
constexpr size_t kWriteMarkAt = 14;  // dbase.md "Table header"

// Removes the files it names when it goes out of scope.
struct TTempFiles {
    std::vector<std::string> Paths;
    ~TTempFiles() {
        for (const auto& p : Paths) std::remove(p.c_str());
    }
};

// The memo a live record keeps through the pack. A reference the integrity check calls
// damaged refuses the pack: copying the record would drop its memo for good.
std::string MemoToKeep(const TDBaseMemoFile& memo, const TDBaseHeader& h, const TDBaseFieldDesc& d,
                       const std::string& rec, uint32_t phys, const std::string& path) {
    const std::string refused = "Table " + path + " is not packed: record " + std::to_string(phys + 1) + ", field " +
                                d.Name + ": ";
    const std::optional<uint32_t> block = ParseMemoBlock(h, d, rec.data());
    if (!block)
        throw EDBEngineError(kErrCorruptFile, refused + "\"" + MemoReferenceText(d, rec.data()) +
                                                  "\" is no memo block number, and the pack would drop the memo");
    try {
        return *block ? memo.Read(*block) : std::string();
    } catch (const EDBEngineError& e) {
        throw EDBEngineError(kErrCorruptFile, refused + e.what());
    }
}

}  // namespace

// The entries of the rewritten table's indexes, gathered as its records are copied: per tag of
// the production index (when it goes into the swap), per single index kept up to date.
struct TDBaseTable::TRewriteEntries {
    bool WithMdx = false;
    std::vector<std::vector<TMdxEntry>> Tags;
    std::vector<size_t> Singles;  // into m_ndx
    std::vector<std::vector<TMdxEntry>> SingleEntries;
};

void TDBaseTable::Pack() {
    CheckExclusive("Packing");
    BuildDeletedList();
    WriteAnew(true, "Packing");
}

void TDBaseTable::EmptyTable() {
    CheckExclusive("Emptying");
    WriteAnew(false, "Emptying");
}

void TDBaseTable::WriteAnew(bool keepLive, const std::string& what) {
    const std::string tableTemp = m_path + ".pack";
    const std::string memoTemp = m_memo ? m_memo->Path() + ".pack" : std::string();
    TTempFiles temps{{tableTemp}};
    if (m_memo) temps.Paths.push_back(memoTemp);
    for (const auto& p : temps.Paths) std::remove(p.c_str());
    TRewriteEntries entries;
    entries.WithMdx = m_mdx && !m_tags.empty();
    if (entries.WithMdx && m_tagExprs.size() != m_tags.size()) CompileTags();
    entries.Tags.resize(entries.WithMdx ? m_tags.size() : 0);
    for (size_t i = 0; i < m_ndx.size(); ++i)
        if (m_ndx[i].Key && m_ndx[i].File->Writable()) entries.Singles.push_back(i);
    entries.SingleEntries.resize(entries.Singles.size());
    const TDBaseHeader header = CopyRecords(tableTemp, memoTemp, keepLive ? m_physCount : 0, entries, what);

    // The copy is complete: the new files take the table's names in one swap, the table file
    // last. It is locked before it takes the table's name, and the old one stays locked until
    // then, so nobody opens the table in between.
    TFileSwap swap(m_path);
    if (m_memo) swap.Replace(memoTemp, m_memo->Path());
    std::vector<TMdxTag> tags = m_tags;
    if (entries.WithMdx) {
        for (size_t t = 0; t < tags.size(); ++t)
            SortIndexEntries(entries.Tags[t], tags[t].KeyType, tags[t].Descending, tags[t].Unique);
        WriteMdxFile(m_mdx->Path(), StemName(m_path), tags, entries.Tags, &swap);
    }
    for (size_t k = 0; k < entries.Singles.size(); ++k) {
        const TNdxIndex& ndx = *m_ndx[entries.Singles[k]].File;
        SortIndexEntries(entries.SingleEntries[k], ndx.Definition().KeyType == 'C' ? 'C' : 'D', false, ndx.Definition().Unique);
        WriteNdxFile(ndx.Path(), ndx.Definition(), entries.SingleEntries[k], &swap);
    }
    auto fresh = std::make_unique<TDBaseFile>(tableTemp, TDBaseFile::TMode::ReadWrite);
    fresh->Lock(true);
    swap.Replace(tableTemp, m_path);
    RunTableSwap(swap, m_path);
    fresh->Renamed(m_path);
    m_file = std::move(fresh);
    AdoptRewritten(header, std::move(tags), entries);
}

// Writes the header and the kept records (of the first `physCount`) into `tableTemp`, their
// memos into a new memo file `memoTemp` (when the table has one), and gathers their index
// entries. The header it returns counts the records written.
TDBaseHeader TDBaseTable::CopyRecords(const std::string& tableTemp, const std::string& memoTemp, uint32_t physCount,
                                      TRewriteEntries& entries, const std::string& what) {
    std::unique_ptr<TDBaseMemoFile> memo;
    if (m_memo) {
        m_memo->CreateEmptyCopy(memoTemp);
        memo = std::make_unique<TDBaseMemoFile>(memoTemp, m_memo->Kind(), true);
    }
    TDBaseHeader header = m_header;
    header.RecordCount = 0;
    TDBaseFile out(tableTemp, TDBaseFile::TMode::Create);
    std::string head(m_header.HeaderSize, '\0');
    m_file->ReadAt(0, head.data(), head.size());
    head[kWriteMarkAt] = 1;  // cleared once the table is in place with its indexes
    out.WriteAt(0, head);
    const bool needValues = entries.WithMdx || !entries.Singles.empty();
    TProgressReporter progress(what + " " + BaseName(m_path), physCount);
    TRecord values;
    std::string rec, chunk;
    uint64_t at = m_header.HeaderSize;
    for (uint32_t phys = 0; phys < physCount; ++phys) {
        progress.Step(phys);
        ReadPhysical(phys, rec);
        if (rec[0] == '*') continue;
        if (needValues) ReadValues(rec, values);
        const uint32_t now = header.RecordCount;
        for (size_t t = 0; t < entries.Tags.size(); ++t)
            if (auto key = TagKey(t, values, now, false)) entries.Tags[t].push_back({std::move(*key), now + 1});
        for (size_t k = 0; k < entries.Singles.size(); ++k)
            entries.SingleEntries[k].push_back({SingleKey(entries.Singles[k], values, now), now + 1});
        for (const auto& d : m_header.Fields) {
            if (!memo || !IsMemoType(m_header, d.Type)) continue;
            const std::string data = MemoToKeep(*m_memo, m_header, d, rec, phys, m_path);
            SetMemoBlock(m_header, d, memo->Write(0, data, IsBinaryMemo(m_header, d)), rec.data());
        }
        chunk += rec;
        ++header.RecordCount;
        if (chunk.size() >= kWriteChunk) {
            out.WriteAt(at, chunk);
            at += chunk.size();
            chunk.clear();
        }
    }
    out.WriteAt(at, chunk + kEndOfFile);
    StampToday(header);
    out.WriteAt(1, DBaseHeaderCountBytes(header));
    progress.Done();
    return header;
}

// Goes on with the files a rewrite put in place.
void TDBaseTable::AdoptRewritten(const TDBaseHeader& header, std::vector<TMdxTag> tags, const TRewriteEntries& entries) {
    m_memo.reset();
    if (m_header.HasMemoFields()) OpenMemo();
    if (entries.WithMdx) {
        m_tags = std::move(tags);
        m_mdx = std::make_unique<TMdxIndex>(m_mdx->Path(), true);
    }
    for (size_t i : entries.Singles) m_ndx[i].File = std::make_unique<TNdxIndex>(m_ndx[i].File->Path(), true);
    m_header = header;
    m_physCount = header.RecordCount;
    m_deleted.clear();
    m_scanned = m_physCount;
    m_cacheCount = 0;
    if (m_mdx && !entries.WithMdx) {
        const TEngineProgressGuard noAbort(nullptr);  // a production index without tags goes
        RebuildIndex();
    }
    SetWriteMark(false);
    Reorder();
}

}  // namespace korvex
