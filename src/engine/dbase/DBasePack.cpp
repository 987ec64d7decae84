// TDBaseTable::Pack: the live records (and their memos) are copied into new files beside the
// table, which then replace the table's files; the production index and the single indexes
// are written anew. Until the copy is complete the table is untouched, so an abort or a
// failure loses nothing.
#include <cstdio>
#include <filesystem>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/dbase/DBaseFieldCodec.h"
#include "engine/dbase/DBaseTable.h"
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

void Replace(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw EDBEngineError(kErrWriteFailed, "Cannot replace " + to + ": " + ec.message());
}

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
    // The copy is complete: swap the files in, the memo first (its blocks are what the new
    // table points to), and take the table's lock again on the new file.
    fresh.reset();
    if (m_memo) {
        const std::string memoPath = m_memo->Path();
        m_memo.reset();
        Replace(memoTemp, memoPath);
    }
    m_file.reset();
    Replace(tableTemp, m_path);
    m_file = std::make_unique<TDBaseFile>(m_path, TDBaseFile::TMode::ReadWrite);
    m_file->Lock(true);
    if (m_header.HasMemoFields()) OpenMemo();
    m_header = header;
    m_physCount = header.RecordCount;
    m_deleted.clear();
    m_scanned = m_physCount;
    m_cacheCount = 0;
    {
        const TEngineProgressGuard noAbort(nullptr);  // the packed table needs its indexes now
        if (m_mdx) RebuildIndex();
        RebuildSingleIndexes();
    }
    SetWriteMark(false);
    Reorder();
}

}  // namespace korvex
