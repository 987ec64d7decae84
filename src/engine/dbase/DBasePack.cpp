// TDBaseTable::Pack: the live records (and their memos and production index entries) are
// copied into new files beside the table, which then replace the table's files in one file
// swap; the single indexes are written anew after it. Until the copy is complete the table
// is untouched, so an abort or a failure loses nothing.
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
constexpr char kEndOfFile = 0x1A;

// Removes the files it names when it goes out of scope, unless released.
struct TTempFiles {
    std::vector<std::string> Paths;
    ~TTempFiles() {
        for (const auto& p : Paths) std::remove(p.c_str());
    }
};

}  // namespace

void TDBaseTable::Pack() {
    CheckExclusive("Packing");
    BuildDeletedList();
    const std::string tableTemp = m_path + ".pack";
    const std::string memoTemp = m_memo ? m_memo->Path() + ".pack" : std::string();
    TTempFiles temps{{tableTemp}};
    if (m_memo) temps.Paths.push_back(memoTemp);
    for (const auto& p : temps.Paths) std::remove(p.c_str());
    std::unique_ptr<TDBaseMemoFile> fresh;
    if (m_memo) {
        TDBaseMemoFile::Create(memoTemp, m_memo->Kind(), StemName(m_path));
        fresh = std::make_unique<TDBaseMemoFile>(memoTemp, m_memo->Kind(), true);
    }
    TDBaseHeader header = m_header;
    header.RecordCount = 0;
    // The production index of the packed table, gathered as the records are copied, goes
    // into the same swap: the index never points into the other table.
    const bool withMdx = m_mdx && !m_tags.empty();
    if (withMdx && m_tagExprs.size() != m_tags.size()) CompileTags();
    std::vector<std::vector<TMdxEntry>> entries(withMdx ? m_tags.size() : 0);
    TRecord values;
    {
        TDBaseFile out(tableTemp, TDBaseFile::TMode::Create);
        std::string head(m_header.HeaderSize, '\0');
        m_file->ReadAt(0, head.data(), head.size());
        head[14] = 1;  // the unfinished-write mark, cleared once the indexes follow the new file
        out.WriteAt(0, head);
        TProgressReporter progress("Packing " + BaseName(m_path), m_physCount);
        std::string rec, chunk;
        uint64_t at = m_header.HeaderSize;
        for (uint32_t phys = 0; phys < m_physCount; ++phys) {
            progress.Step(phys);
            ReadPhysical(phys, rec);
            if (rec[0] == '*') continue;
            if (withMdx) ReadValues(rec, values);
            for (size_t t = 0; t < entries.size(); ++t)
                if (auto key = TagKey(t, values, header.RecordCount, false))
                    entries[t].push_back({std::move(*key), header.RecordCount + 1});
            for (const auto& d : m_header.Fields) {
                if (!fresh || !IsMemoType(m_header, d.Type)) continue;
                const uint32_t block = MemoBlockOf(m_header, d, rec.data());
                const std::string data = block ? m_memo->Read(block) : std::string();
                SetMemoBlock(m_header, d, fresh->Write(0, data, IsBinaryMemo(m_header, d)), rec.data());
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
    }
    // The copy is complete: the new files take the table's names in one swap
    // (docs/formats/file-swap.md), the memo first (its blocks are what the new table points
    // to). The new table file is locked before it takes the table's name, and the old one
    // stays locked until then, so nobody opens the table in between.
    fresh.reset();
    std::vector<TMdxTag> tags = m_tags;
    const std::string mdxTemp = withMdx ? m_mdx->Path() + ".pack" : std::string();
    if (withMdx) {
        temps.Paths.push_back(mdxTemp);
        for (size_t t = 0; t < tags.size(); ++t)
            SortIndexEntries(entries[t], tags[t].KeyType, tags[t].Descending, tags[t].Unique);
        WriteMdxFile(mdxTemp, StemName(m_path), tags, entries);
    }
    auto packed = std::make_unique<TDBaseFile>(tableTemp, TDBaseFile::TMode::ReadWrite);
    packed->Lock(true);
    TFileSwap swap(m_path);
    if (m_memo) swap.Replace(memoTemp, m_memo->Path());
    if (withMdx) swap.Replace(mdxTemp, m_mdx->Path());
    swap.Replace(tableTemp, m_path);
    RunTableSwap(swap, m_path);
    packed->Renamed(m_path);
    m_file = std::move(packed);
    m_memo.reset();
    if (m_header.HasMemoFields()) OpenMemo();
    if (withMdx) {
        m_tags = std::move(tags);
        m_mdx = std::make_unique<TMdxIndex>(m_mdx->Path(), true);
    }
    m_header = header;
    m_physCount = header.RecordCount;
    m_deleted.clear();
    m_scanned = m_physCount;
    m_cacheCount = 0;
    {
        const TEngineProgressGuard noAbort(nullptr);  // the packed table needs its indexes now
        if (m_mdx && !withMdx) RebuildIndex();
        RebuildSingleIndexes();
    }
    SetWriteMark(false);
    Reorder();
}

}  // namespace korvex
