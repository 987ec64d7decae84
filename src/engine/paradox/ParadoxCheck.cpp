#include "engine/paradox/ParadoxCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/paradox/ParadoxBlobFile.h"
#include "engine/paradox/ParadoxChain.h"
#include "engine/paradox/ParadoxCipher.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxKeyOrder.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"
#include "engine/paradox/ParadoxValidity.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

constexpr size_t kMaxLines = 200;            // beyond this, problems are only counted
constexpr int kMaxIndexDepth = 8;            // deeper trees than this are damaged
constexpr int64_t kProgressEvery = 1024;     // records between progress reports

// One data block of a chain as the index checks need it.
struct TBlockFacts {
    uint16_t Number = 0;
    int Count = 0;
    std::string FirstKey;
};

// A leaf entry of a primary index: the key, the data block and its record count.
struct TLeaf {
    std::string Key;
    uint16_t Block = 0;
    int Count = 0;
};

TBlockFacts FactsOf(uint16_t number, int count, const uint8_t* records, int keyBytes) {
    return {number, count, std::string(reinterpret_cast<const char*>(records), static_cast<size_t>(keyBytes))};
}

class TChecker {
public:
    TChecker(const std::string& path, const TOpenOptions& options) : m_path(path), m_options(options) {}
    std::vector<std::string> Run();

private:
    void Problem(const std::string& file, const std::string& text);
    // A caught engine error as a problem line: the message without the folder of the file.
    void Caught(const EDBEngineError& e);
    TPxProblemSink Sink(const std::string& file) {
        return [this, file](const std::string& text) { Problem(file, text); };
    }
    bool OpenTable();
    void CheckHeaderFacts();
    void WalkRecords();
    void VisitRecord(const uint8_t* record, uint16_t block, int slot);
    void CheckBlobs(const uint8_t* record);
    void CheckPrimaryIndex();
    void CheckIndexTree(const std::string& path, const TPxFile& file, const TPxHeader& h, int keyBytes,
                        const std::vector<TBlockFacts>& blocks);
    void CollectLeaves(const TPxFile& file, const TPxHeader& h, int keyBytes, uint16_t block, int level,
                       std::vector<TLeaf>& out, std::vector<bool>& seen);
    void CheckSecondary(const std::string& xPath, size_t which);
    void CheckSecondaryEntries(const TPxSecondaryIndex& ix, std::vector<std::string> found);
    void CheckUniqueValues(const TPxSecondaryIndex& ix, std::vector<std::string> entries);
    void ReadValidity();
    void CheckFieldRules(const uint8_t* record);
    void CheckValidity();
    // An index file of a protected table is stored plain or scrambled with the table's key.
    bool KeyFits(const std::string& file, const TPxHeader& h);
    std::string Name(const std::string& file) const { return BaseName(file); }

    std::string m_path;
    TOpenOptions m_options;
    TPxFile m_db;
    TPxHeader m_header;
    uint32_t m_key = 0;  // of a password-protected table
    int m_keyBytes = 0;
    // The order of the table's keys; none when its sort order is not one we know.
    std::optional<TPxKeyOrder> m_keyOrder;
    std::vector<std::string> m_lines;
    size_t m_more = 0;

    std::unique_ptr<TPxBlobFile> m_mb;
    std::set<uint32_t> m_blobRefs;
    std::vector<TPxSecondaryIndex> m_indexes;
    std::vector<std::vector<std::string>> m_expected;  // per index: entries of the records
    std::vector<TBlockFacts> m_blocks;
    std::string m_previousKey;
    int64_t m_recNo = 0;
    std::optional<TPxValidity> m_validity;  // when it describes the table
    std::string m_valPath;
    // A field the .val requires or bounds, and how many records break the rule.
    struct TFieldRule {
        int Field = 0;
        bool Required = false;
        std::string Min, Max;  // record bytes, compared as stored (their order is the value order)
        int64_t Empty = 0, Below = 0, Above = 0;
    };
    std::vector<TFieldRule> m_rules;
};

void TChecker::Problem(const std::string& file, const std::string& text) {
    if (m_lines.size() < kMaxLines) m_lines.push_back(Name(file) + ": " + text);
    else ++m_more;
}

// The problem an engine error describes, without the file name in front.
std::string Detail(const EDBEngineError& e, const std::string& file) {
    const std::string message = e.what();
    return message.rfind(file + ": ", 0) == 0 ? message.substr(file.size() + 2) : message;
}

void TChecker::Caught(const EDBEngineError& e) {
    const std::string message = e.what();
    const std::string dir = DirName(m_path);
    if (!dir.empty() && message.rfind(dir + "/", 0) == 0) {
        const size_t colon = message.find(": ");
        if (colon != std::string::npos) return Problem(message.substr(0, colon), message.substr(colon + 2));
    }
    if (m_lines.size() < kMaxLines) m_lines.push_back(message);
    else ++m_more;
}

std::vector<std::string> TChecker::Run() {
    if (!OpenTable()) return m_lines;
    CheckHeaderFacts();
    for (const auto& x : PxSecondaryIndexFiles(m_path)) {
        try {
            m_indexes.push_back(ReadPxSecondaryIndex(x, m_header));
        } catch (const EDBEngineError& e) {
            Caught(e);
        }
    }
    m_expected.resize(m_indexes.size());
    ReadValidity();
    WalkRecords();
    if (m_keyBytes > 0) CheckPrimaryIndex();
    for (size_t i = 0; i < m_indexes.size(); ++i) CheckSecondary(m_indexes[i].XPath, i);
    CheckValidity();
    if (m_more > 0) m_lines.push_back("... and " + std::to_string(m_more) + " more problems");
    return m_lines;
}

bool TChecker::OpenTable() {
    m_db = TPxFile(m_path, TPxFile::TMode::ReadOnly);
    if (!m_db.TryLock(false)) m_db.Fail(kErrFileLocked, "table is open exclusively in another program");
    try {
        m_header = ReadPxHeader(m_db);
    } catch (const EDBEngineError& e) {
        Caught(e);
        return false;
    }
    if (m_header.FileType() != kPxKeyedDb && m_header.FileType() != kPxUnkeyedDb) {
        Problem(m_path, "not a Paradox table file (file type " + std::to_string(m_header.FileType()) + ")");
        return false;
    }
    m_key = m_header.EncryptionKey();
    UnlockPxTable(m_db, m_header, m_options.Passwords);  // as when opening
    bool alphaKey = false;
    for (int i = 0; i < m_header.KeyFields(); ++i) {
        const TPxField& f = m_header.Fields[static_cast<size_t>(i)];
        m_keyBytes += f.Bytes;
        alphaKey = alphaKey || f.Code == kPxAlpha;
    }
    if (!alphaKey || PxHeaderCollation(m_header)) m_keyOrder = PxPrimaryKeyOrder(m_header);
    if ((m_header.FileType() == kPxKeyedDb) != (m_header.KeyFields() > 0))
        Problem(m_path, "the file type and the number of key fields (" + std::to_string(m_header.KeyFields()) +
                            ") disagree");
    return true;
}

void TChecker::CheckHeaderFacts() {
    const int used = static_cast<int>(m_header.Get16(pxh::kUsedBlocks));
    if (used > m_header.FileBlocks())
        Problem(m_path, "the header says " + std::to_string(used) + " blocks are in use but the file has " +
                            std::to_string(m_header.FileBlocks()));
    if ((m_header.FirstBlock() == 0) != (m_header.LastBlock() == 0))
        Problem(m_path, "the header's first block is " + std::to_string(m_header.FirstBlock()) +
                            " but its last block is " + std::to_string(m_header.LastBlock()));
}

void TChecker::WalkRecords() {
    const bool blobs = std::any_of(m_header.Fields.begin(), m_header.Fields.end(),
                                   [](const TPxField& f) { return IsPxBlobCode(f.Code); });
    if (blobs) {
        const std::string mbPath = CompanionPath(m_path, ".mb");
        try {
            TPxFile mb(mbPath, TPxFile::TMode::ReadOnly);
            mb.SetCipher(TPxCipher::ForBlob(m_key));
            m_mb = std::make_unique<TPxBlobFile>(std::move(mb));
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() == kErrFileNotFound) Problem(mbPath, "the blob file is missing");
            else Caught(e);
        }
    }
    const std::string what = "Checking " + Name(m_path);
    const int64_t total = m_header.NumRecords();
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    const int64_t found = WalkPxChain(
        m_db, m_header,
        [&](uint16_t number, int count, const uint8_t* records) {
            if (count == 0) return;
            m_blocks.push_back(FactsOf(number, count, records, m_keyBytes));
            for (int i = 0; i < count; ++i) {
                if (m_recNo % kProgressEvery == 0) ReportEngineProgress(what, m_recNo, total);
                VisitRecord(records + static_cast<size_t>(i) * rs, number, i);
            }
        },
        Sink(m_path));
    ReportEngineProgress(what, m_recNo, total);
    if (found != total)
        Problem(m_path, "the header counts " + std::to_string(total) + " records but the blocks hold " +
                            std::to_string(found));
    const size_t used = m_header.Get16(pxh::kUsedBlocks);
    if (m_blocks.size() > used)
        Problem(m_path, "the chain uses " + std::to_string(m_blocks.size()) + " blocks but the header says " +
                            std::to_string(used) + " are in use");
}

void TChecker::VisitRecord(const uint8_t* record, uint16_t block, int slot) {
    if (m_keyBytes > 0) {
        const std::string key(reinterpret_cast<const char*>(record), static_cast<size_t>(m_keyBytes));
        if (m_recNo > 0) {
            const int cmp = m_keyOrder ? m_keyOrder->Compare(m_previousKey, key) : std::memcmp(m_previousKey.data(), key.data(), key.size());
            if (cmp == 0)
                Problem(m_path, "record " + std::to_string(m_recNo + 1) + " (block " + std::to_string(block) +
                                    ") repeats the key of the record before it");
            else if (cmp > 0 && m_keyOrder)
                Problem(m_path, "record " + std::to_string(m_recNo + 1) + " (block " + std::to_string(block) +
                                    ") is out of key order");
        }
        m_previousKey = key;
    }
    if (m_mb) CheckBlobs(record);
    CheckFieldRules(record);
    for (size_t i = 0; i < m_indexes.size(); ++i)
        m_expected[i].push_back(PxSecondaryEntry(m_indexes[i], m_header, record, m_recNo, block, slot));
    ++m_recNo;
}

void TChecker::CheckBlobs(const uint8_t* record) {
    for (const TPxField& f : m_header.Fields) {
        if (!IsPxBlobCode(f.Code)) continue;
        const uint8_t* p = record + f.Offset;
        const std::string where = "record " + std::to_string(m_recNo + 1) + ", field '" + f.Name + "': ";
        try {
            m_mb->Read(f, p);
        } catch (const EDBEngineError& e) {
            Problem(m_mb->Path(), where + Detail(e, m_mb->Path()));
            continue;
        }
        const uint32_t leader = static_cast<uint32_t>(f.Bytes - 10);
        const uint32_t ref = GetLE32(p + leader);
        const uint32_t length = GetLE32(p + leader + 4);
        if (length > leader && !m_blobRefs.insert(ref).second)
            Problem(m_mb->Path(), where + "its value is shared with another record");
    }
}

bool TChecker::KeyFits(const std::string& file, const TPxHeader& h) {
    const uint32_t key = h.EncryptionKey();
    if (key == 0 || key == m_key) return true;
    Problem(file, m_key == 0 ? "the index is scrambled but the table is not password-protected"
                             : "the index is scrambled with another password than the table");
    return false;
}

void TChecker::CheckPrimaryIndex() {
    const auto found = FindFileNoCase(DirName(m_path), StemName(m_path) + ".px");
    if (!found) {
        Problem(CompanionPath(m_path, ".px"), "the primary index is missing");
        return;
    }
    try {
        TPxFile px(*found, TPxFile::TMode::ReadOnly);
        const TPxHeader h = ReadPxHeaderWithKey(px);
        if (h.FileType() != kPxPrimaryIndex) return Problem(*found, "not a primary index file");
        if (!KeyFits(*found, h)) return;
        bool same = h.Fields.size() == static_cast<size_t>(m_header.KeyFields());
        for (size_t i = 0; same && i < h.Fields.size(); ++i)
            same = h.Fields[i].Code == m_header.Fields[i].Code && h.Fields[i].Size == m_header.Fields[i].Size;
        if (!same) return Problem(*found, "its key fields are not the table's key fields");
        CheckIndexTree(*found, px, h, m_keyBytes, m_blocks);
    } catch (const EDBEngineError& e) {
        Caught(e);
    }
}

void TChecker::CollectLeaves(const TPxFile& file, const TPxHeader& h, int keyBytes, uint16_t block, int level,
                             std::vector<TLeaf>& out, std::vector<bool>& seen) {
    if (block == 0 || block > h.FileBlocks() || seen[block])
        return Problem(file.Path(), "index block " + std::to_string(block) + " is referred to twice or lies beyond the file");
    seen[block] = true;
    const std::vector<uint8_t> data = ReadPxBlock(file, h, block);
    const int count = PxBlockCount(h, data.data());
    if (count < 0) return Problem(file.Path(), "index block " + std::to_string(block) + " has an impossible record count");
    const size_t rs = static_cast<size_t>(h.RecordSize());
    for (int i = 0; i < count; ++i) {
        const uint8_t* rec = data.data() + kPxBlockHead + static_cast<size_t>(i) * rs;
        const auto child = static_cast<uint16_t>(DecodePxShort(rec + keyBytes));
        if (level > 1) {
            CollectLeaves(file, h, keyBytes, child, level - 1, out, seen);
            continue;
        }
        out.push_back({std::string(reinterpret_cast<const char*>(rec), static_cast<size_t>(keyBytes)), child,
                       DecodePxShort(rec + keyBytes + 2)});
    }
}

void TChecker::CheckIndexTree(const std::string& path, const TPxFile& file, const TPxHeader& h, int keyBytes,
                              const std::vector<TBlockFacts>& blocks) {
    std::vector<TLeaf> leaves;
    const int levels = h.Raw[pxh::kIndexLevels];
    if (levels > kMaxIndexDepth) return Problem(path, "the index claims " + std::to_string(levels) + " levels");
    std::vector<bool> seen(static_cast<size_t>(h.FileBlocks()) + 1, false);
    if (levels > 0 && h.FileBlocks() > 0)
        CollectLeaves(file, h, keyBytes, static_cast<uint16_t>(h.Get16(pxh::kIndexRoot)), levels, leaves, seen);
    leaves.erase(std::remove_if(leaves.begin(), leaves.end(), [](const TLeaf& l) { return l.Count == 0; }), leaves.end());
    if (leaves.size() != blocks.size())
        Problem(path, "the index lists " + std::to_string(leaves.size()) + " data blocks but the chain has " +
                          std::to_string(blocks.size()));
    for (size_t i = 0; i < std::min(leaves.size(), blocks.size()); ++i) {
        const TLeaf& l = leaves[i];
        const TBlockFacts& b = blocks[i];
        const std::string entry = "index entry " + std::to_string(i + 1) + " ";
        if (l.Block != b.Number)
            Problem(path, entry + "points to block " + std::to_string(l.Block) + " where the chain has block " +
                              std::to_string(b.Number));
        else if (l.Count != b.Count)
            Problem(path, entry + "counts " + std::to_string(l.Count) + " records in block " + std::to_string(b.Number) +
                              ", which holds " + std::to_string(b.Count));
        else if (l.Key != b.FirstKey.substr(0, l.Key.size()))
            Problem(path, entry + "does not hold the key of the first record of block " + std::to_string(b.Number));
    }
}


void TChecker::CheckSecondary(const std::string& xPath, size_t which) {
    const TPxSecondaryIndex& ix = m_indexes[which];
    try {
        TPxFile x(xPath, TPxFile::TMode::ReadOnly);
        const TPxHeader& h = ix.Header;
        UsePxHeaderKey(x, h);
        if (!KeyFits(xPath, h)) return;
        std::vector<std::string> entries;
        std::vector<TBlockFacts> blocks;
        int keyBytes = 0;
        for (int i = 0; i < h.KeyFields(); ++i) keyBytes += h.Fields[static_cast<size_t>(i)].Bytes;
        const size_t rs = static_cast<size_t>(h.RecordSize());
        const int64_t found = WalkPxChain(
            x, h,
            [&](uint16_t number, int count, const uint8_t* records) {
                if (count == 0) return;
                blocks.push_back(FactsOf(number, count, records, keyBytes));
                for (int i = 0; i < count; ++i)
                    entries.emplace_back(reinterpret_cast<const char*>(records + static_cast<size_t>(i) * rs), rs);
            },
            Sink(xPath));
        if (found != h.NumRecords())
            Problem(xPath, "the header counts " + std::to_string(h.NumRecords()) + " entries but the blocks hold " +
                               std::to_string(found));
        if (ix.YPath.empty()) {
            Problem(xPath, "the index over this file (.Y) is missing");
        } else {
            TPxFile y(ix.YPath, TPxFile::TMode::ReadOnly);
            const TPxHeader yh = ReadPxHeaderWithKey(y);
            if (yh.FileType() != (ix.Composite ? 7 : 4)) Problem(ix.YPath, "not the index of " + Name(xPath));
            else if (KeyFits(ix.YPath, yh)) CheckIndexTree(ix.YPath, y, yh, keyBytes, blocks);
        }
        // Non-maintained indexes may lag behind the table until they are next used.
        if (ix.Maintained) CheckSecondaryEntries(ix, std::move(entries));
        if (ix.Unique() && ix.OrderKnown()) CheckUniqueValues(ix, m_expected[which]);
    } catch (const EDBEngineError& e) {
        Caught(e);
    }
}

void TChecker::CheckSecondaryEntries(const TPxSecondaryIndex& ix, std::vector<std::string> found) {
    const std::string& path = ix.XPath;
    if (ix.OrderKnown()) {
        const TPxEntryOrder less(ix);
        for (size_t i = 1; i < found.size(); ++i)
            if (less(found[i], found[i - 1]))
                Problem(path, "entry " + std::to_string(i + 1) + " is out of index order");
    }
    // Compare as sets of record identities; the hint (data block) may be stale.
    const size_t identity = static_cast<size_t>(ix.IdentityBytes());
    std::vector<std::string> expected = m_expected[static_cast<size_t>(&ix - m_indexes.data())];
    for (auto* list : {&found, &expected}) {
        for (auto& e : *list) e.resize(identity);
        std::sort(list->begin(), list->end());
    }
    std::vector<std::string> stray, missing;
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(stray));
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    if (!stray.empty())
        Problem(path, std::to_string(stray.size()) + " entries refer to no record of the table");
    if (!missing.empty())
        Problem(path, std::to_string(missing.size()) + " records of the table have no entry");
}

// The records themselves, whatever the file holds: no two with equal values in the index.
void TChecker::CheckUniqueValues(const TPxSecondaryIndex& ix, std::vector<std::string> entries) {
    const TPxEntryOrder less(ix);
    std::sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) { return less(a, b); });
    size_t repeated = 0;
    for (size_t i = 1; i < entries.size(); ++i)
        if (less.SameValues(entries[i - 1], entries[i])) ++repeated;
    if (repeated > 0)
        Problem(ix.XPath, std::to_string(repeated) + " records hold the values of another record in this unique index");
}

// Read before the records are walked, so that required fields can be checked on the way.
void TChecker::ReadValidity() {
    const auto found = FindPxValidityFile(m_path);
    if (!found) return;
    try {
        TPxValidity val = ReadPxValidity(*found);
        const auto mismatches = PxValidityMismatches(val, m_header);
        for (const auto& text : mismatches) Problem(*found, text);
        if (!PxValidityFieldsFit(val, m_header)) return;
        for (const auto& check : val.Checks) {
            // Alpha bounds follow the table's sort order, which bytes do not: left out.
            const bool bounded = (!check.Min.empty() || !check.Max.empty()) &&
                                 m_header.Fields[static_cast<size_t>(check.Field)].Code != kPxAlpha;
            if (check.Required || bounded)
                m_rules.push_back({check.Field, check.Required, bounded ? check.Min : "", bounded ? check.Max : ""});
        }
        m_validity = std::move(val);
        m_valPath = *found;
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != kErrNotSupported) Caught(e);
    }
}

void TChecker::CheckFieldRules(const uint8_t* record) {
    for (auto& rule : m_rules) {
        const TPxField& f = m_header.Fields[static_cast<size_t>(rule.Field)];
        const uint8_t* p = record + f.Offset;
        const size_t n = static_cast<size_t>(f.Bytes);
        if (std::all_of(p, p + n, [](uint8_t b) { return b == 0; })) {
            if (rule.Required) ++rule.Empty;
            continue;
        }
        if (rule.Min.size() == n && std::memcmp(p, rule.Min.data(), n) < 0) ++rule.Below;
        if (rule.Max.size() == n && std::memcmp(p, rule.Max.data(), n) > 0) ++rule.Above;
    }
}

void TChecker::CheckValidity() {
    if (!m_validity) return;
    for (const auto& rule : m_rules) {
        const std::string field = "'" + m_header.Fields[static_cast<size_t>(rule.Field)].Name + "'";
        if (rule.Empty > 0)
            Problem(m_valPath, std::to_string(rule.Empty) + " records leave the required field " + field + " empty");
        if (rule.Below > 0)
            Problem(m_valPath, std::to_string(rule.Below) + " records hold a value of " + field + " below its minimum");
        if (rule.Above > 0)
            Problem(m_valPath, std::to_string(rule.Above) + " records hold a value of " + field + " above its maximum");
    }
    for (const auto& check : m_validity->Checks) {
        if (!check.LookupTable.empty() && !FindFileNoCase(DirName(m_path), BaseName(check.LookupTable)))
            Problem(m_valPath, "the lookup table " + check.LookupTable + " of field '" +
                                   m_header.Fields[static_cast<size_t>(check.Field)].Name + "' is not in the folder");
    }
    for (const auto& link : m_validity->Links) {
        if (!FindFileNoCase(DirName(m_path), BaseName(link.OtherTable)))
            Problem(m_valPath, "link '" + link.Name + "' refers to " + link.OtherTable + ", which is not in the folder");
    }
}

}  // namespace

std::vector<std::string> CheckParadoxTable(const std::string& path, const TOpenOptions& options) {
    return TChecker(path, options).Run();
}

}  // namespace korvex
