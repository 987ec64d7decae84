#include "engine/dbase/DBaseCheck.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseFieldCodec.h"
#include "engine/dbase/DBaseFile.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

constexpr size_t kMaxLinesPerKind = 10;  // more of one kind are summed up in one line
constexpr char kEndOfFile = 0x1A;
constexpr uint32_t kMemoHeaderBytes = 512;  // dbase.md "Memo files": block 0 is the header

// Collects problem lines, at most kMaxLinesPerKind of each kind, then counts the rest.
class TProblems {
public:
    void Add(const std::string& kind, const std::string& line) {
        if (++m_counts[kind] <= kMaxLinesPerKind) m_lines.push_back(line);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out = m_lines;
        for (const auto& [kind, n] : m_counts)
            if (n > kMaxLinesPerKind) out.push_back("... and " + std::to_string(n - kMaxLinesPerKind) + " more: " + kind);
        return out;
    }

private:
    std::vector<std::string> m_lines;
    std::map<std::string, size_t> m_counts;
};

// The file's length against the records the header counts. dBASE II files are often padded
// past their last record, so only missing records count there.
void CheckRecordCount(const TDBaseHeader& h, uint64_t fileSize, TProblems& out) {
    const uint64_t expected = h.HeaderSize + uint64_t{h.RecordCount} * h.RecordSize;
    if (fileSize < expected) {
        out.Add("layout", "The header counts " + std::to_string(h.RecordCount) + " records but the file holds " +
                              std::to_string((fileSize > h.HeaderSize ? fileSize - h.HeaderSize : 0) / h.RecordSize));
    } else if (h.Flavor != TDBaseFlavor::DBase2 && fileSize - expected >= h.RecordSize) {
        out.Add("layout", "The file holds " + std::to_string(fileSize - expected) + " bytes after the " +
                              std::to_string(h.RecordCount) + " records the header counts");
    }
}

// Record length, descriptor terminator and file length against what the header says.
void CheckLayout(const TDBaseTable& table, uint64_t fileSize, const std::string& headerBytes, TProblems& out) {
    const TDBaseHeader& h = table.Header();
    if (h.Flavor == TDBaseFlavor::DBase2) return CheckRecordCount(h, fileSize, out);
    size_t used = 1, descEnd = h.Flavor == TDBaseFlavor::DBase7 ? 68 : 32;
    for (const auto& f : h.Fields) {
        used = std::max(used, static_cast<size_t>(f.Offset + f.Length));
        descEnd = static_cast<size_t>(f.DescOffset) + (h.Flavor == TDBaseFlavor::DBase7 ? 48 : 32);
    }
    if (h.NullFlagsOffset >= 0) {
        used = std::max(used, static_cast<size_t>(h.NullFlagsOffset + h.NullFlagsLength));
        descEnd += 32;
    }
    const uint32_t stated = h.FieldsLength ? h.FieldsLength - 1 : h.RecordSize;  // as the header says
    if (used != stated)
        out.Add("layout", "The header gives records of " + std::to_string(stated) + " bytes but the fields fill " +
                              std::to_string(used));
    if (descEnd < h.HeaderSize && descEnd < headerBytes.size() && headerBytes[descEnd] != 0x0D && headerBytes[descEnd] != 0x0A)
        out.Add("layout", "The field descriptors end with " + HexByte(static_cast<uint8_t>(headerBytes[descEnd])) +
                              " instead of the terminator 0x0D");
    CheckRecordCount(h, fileSize, out);
}

std::string TailByte(const TDBaseFile& file, uint64_t at) {
    std::string b(1, '\0');
    b.resize(file.ReadSome(at, b.data(), 1));
    return b;
}

void CheckMemo(const TDBaseTable& table, const TDBaseFieldDesc& d, const std::string& rec, uint32_t phys, TProblems& out) {
    const std::string where = "Record " + std::to_string(phys + 1) + ", field " + d.Name + ": ";
    const std::optional<uint32_t> parsed = ParseMemoBlock(table.Header(), d, rec.data());
    if (!parsed) {
        out.Add("memo", where + "\"" + MemoReferenceText(d, rec.data()) + "\" is no memo block number");
        return;
    }
    const uint32_t block = *parsed;
    if (block == 0) return;
    const TDBaseMemoFile* memo = table.Memo();
    if (!memo) return;
    if (uint64_t{block} * memo->BlockSize() < kMemoHeaderBytes) {
        out.Add("memo", where + "memo block " + std::to_string(block) + " lies in the memo file's header");
        return;
    }
    try {
        memo->Read(block);
    } catch (const EDBEngineError& e) {
        out.Add("memo", where + e.what());
    }
}

void CheckRecords(TDBaseTable& table, TProblems& out) {
    const TDBaseHeader& h = table.Header();
    TProgressReporter progress("Checking " + BaseName(table.Path()), table.PhysicalCount());
    std::string rec;
    for (uint32_t phys = 0; phys < table.PhysicalCount(); ++phys) {
        progress.Step(phys);
        table.ReadRaw(phys, rec);
        if (rec[0] != ' ' && rec[0] != '*')
            out.Add("flag", "Record " + std::to_string(phys + 1) + " has the deletion flag " +
                                HexByte(static_cast<uint8_t>(rec[0])) + " (neither a space nor \"*\")");
        for (const auto& d : h.Fields)
            if (IsMemoType(h, d.Type)) CheckMemo(table, d, rec, phys, out);
    }
    progress.Done();
}

// `tag` gives the name (a tag's, or an .ndx file's), the key type and the options.
void CheckTag(const TMdxTag& tag, const std::vector<TMdxEntry>& got, const std::vector<TMdxEntry>& want,
              uint32_t records, TProblems& out, const char* kind) {
    const std::string name = kind + tag.Name + ": ";
    std::map<uint32_t, const std::string*> wanted;
    for (const auto& e : want) wanted[e.RecNo] = &e.Key;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < got.size(); ++i) {
        const TMdxEntry& e = got[i];
        const auto it = wanted.find(e.RecNo);
        if (e.RecNo == 0 || e.RecNo > records)
            out.Add(tag.Name + " stray", name + "holds record " + std::to_string(e.RecNo) + ", which does not exist");
        else if (it == wanted.end())
            out.Add(tag.Name + " stray", name + "holds record " + std::to_string(e.RecNo) + ", which does not belong in it");
        else if (!seen.insert(e.RecNo).second)
            out.Add(tag.Name + " twice", name + "holds record " + std::to_string(e.RecNo) + " twice");
        else if (*it->second != e.Key)
            out.Add(tag.Name + " stale", name + "the key of record " + std::to_string(e.RecNo) + " is not its current value");
        if (i > 0) {
            const int c = CompareMdxKeys(got[i - 1].Key, e.Key, tag.KeyType);
            if (tag.Descending ? c < 0 : c > 0)
                out.Add(tag.Name + " order", name + "the key of record " + std::to_string(e.RecNo) + " is out of order");
        }
    }
    for (const auto& e : want)
        if (!seen.count(e.RecNo)) out.Add(tag.Name + " missing", name + "lacks record " + std::to_string(e.RecNo));
}

using TIndexEntries = std::vector<std::vector<TMdxEntry>>;

// Each index (a tag, or an .ndx file) against the entries the records call for; `read` gives
// the entries index `i` holds. A failure to compute them or to read one is a line of its own.
void CheckIndexes(const std::vector<TMdxTag>& indexes, const std::function<TIndexEntries()>& expected,
                  const std::function<std::vector<TMdxEntry>(size_t)>& read, uint32_t records, const char* kind,
                  const char* what, TProblems& out) {
    if (indexes.empty()) return;
    TIndexEntries want;
    try {
        want = expected();
    } catch (const EDBEngineError& e) {
        out.Add(what, std::string("The ") + what + " cannot be evaluated: " + e.what());
        return;
    }
    for (size_t i = 0; i < indexes.size() && i < want.size(); ++i) {
        try {
            CheckTag(indexes[i], read(i), want[i], records, out, kind);
        } catch (const EDBEngineError& e) {
            out.Add(what, e.what());
        }
    }
}

void CheckIndex(TDBaseTable& table, TProblems& out) {
    const auto singles = table.SingleIndexes();
    std::vector<TMdxTag> asTags;
    for (const TNdxIndex* ndx : singles) {
        TMdxTag tag;
        tag.Name = BaseName(ndx->Path());
        tag.KeyType = ndx->Definition().KeyType == 'C' ? 'C' : 'D';  // 'D': 8-byte doubles
        tag.Unique = ndx->Definition().Unique;
        asTags.push_back(tag);
    }
    CheckIndexes(asTags, [&] { return table.ExpectedSingleIndexEntries(); },
                 [&](size_t i) { return singles[i]->ReadEntries(); }, table.PhysicalCount(), "Index ",
                 "single indexes", out);
    if (const TMdxIndex* mdx = table.ProductionIndex())
        CheckIndexes(mdx->Tags(), [&] { return table.ExpectedIndexEntries(); },
                     [&](size_t t) { return mdx->ReadEntries(t); }, table.PhysicalCount(), "Index tag ",
                     "index tags", out);
}

}  // namespace

std::vector<std::string> CheckDBaseTable(const std::string& path, const TOpenOptions& options) {
    TOpenOptions readOnly = options;
    readOnly.ReadOnly = true;
    TProblems out;
    std::unique_ptr<TDBaseTable> table;
    try {
        table = std::make_unique<TDBaseTable>(path, readOnly);
    } catch (const EDBEngineError& e) {
        return {e.what()};
    }
    const TDBaseFile file(path, TDBaseFile::TMode::Read);
    std::string header(table->Header().HeaderSize, '\0');
    header.resize(file.ReadSome(0, header.data(), header.size()));
    CheckLayout(*table, file.Size(), header, out);
    const uint64_t end = table->Header().HeaderSize + uint64_t{table->PhysicalCount()} * table->Header().RecordSize;
    const std::string tail = TailByte(file, end);
    if (!tail.empty() && tail[0] != kEndOfFile && file.Size() - end < table->Header().RecordSize)
        out.Add("layout", "The records are followed by " + HexByte(static_cast<uint8_t>(tail[0])) +
                              " instead of the end-of-file marker 0x1A");
    if (const TDBaseMemoFile* memo = table->Memo(); memo && !memo->CutShort().empty())
        out.Add("memo", "The table's " + memo->CutShort());
    CheckRecords(*table, out);
    CheckIndex(*table, out);
    return out.Lines();
}

}  // namespace korvex
