#include "engine/paradox/ParadoxPrimaryIndex.h"

#include <cstdio>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

constexpr size_t kBlockHead = 6;

void PutLe16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
}

// One level of the tree: entries cut into blocks; returns the entries of the level above.
std::vector<std::vector<TPxIndexEntry>> CutLevel(const std::vector<TPxIndexEntry>& entries, int perBlock) {
    std::vector<std::vector<TPxIndexEntry>> blocks;
    for (size_t i = 0; i < entries.size(); i += static_cast<size_t>(perBlock))
        blocks.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(i),
                            entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), i + static_cast<size_t>(perBlock))));
    return blocks;
}

}  // namespace

void WritePxPrimaryIndex(const std::string& path, const TPxHeader& table,
                         const std::vector<TPxIndexEntry>& entries) {
    TPxHeaderSpec spec;
    spec.FileType = kPxPrimaryIndex;
    spec.Level = table.Level();
    spec.BlockSizeKb = std::max(2, table.Raw[pxh::kBlockSizeKb] > 4 ? 4 : static_cast<int>(table.Raw[pxh::kBlockSizeKb]));
    spec.TableName = BaseName(path);
    int keyBytes = 0;
    for (int i = 0; i < table.KeyFields(); ++i) {
        spec.Fields.push_back(table.Fields[static_cast<size_t>(i)]);
        keyBytes += table.Fields[static_cast<size_t>(i)].Bytes;
    }
    TPxHeader h = BuildPxHeader(spec);
    h.Raw[pxh::kSortOrder] = table.Raw[pxh::kSortOrder];
    const int rs = h.RecordSize();
    const int perBlock = (h.BlockSize() - static_cast<int>(kBlockHead)) / rs;

    // Levels from the data blocks up; the root level has one block.
    std::vector<std::vector<std::vector<TPxIndexEntry>>> levels;
    std::vector<TPxIndexEntry> current = entries;
    do {
        levels.push_back(CutLevel(current, perBlock));
        current.clear();
        for (const auto& block : levels.back()) current.push_back({block.front().Key, 0, 0});
    } while (levels.back().size() > 1);
    // Number the blocks root first, then each lower level, and chain them in that order.
    std::vector<std::vector<uint16_t>> numbers(levels.size());
    int next = 1;
    for (size_t l = levels.size(); l-- > 0;)
        for (size_t b = 0; b < levels[l].size(); ++b) numbers[l].push_back(static_cast<uint16_t>(next++));
    const int total = next - 1;
    if (total > 0xFFFF) throw EDBEngineError(kErrValueOutOfRange, path + ": index is too large");

    std::vector<uint8_t> body(static_cast<size_t>(total) * static_cast<size_t>(h.BlockSize()), 0);
    int records = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        for (size_t b = 0; b < levels[l].size(); ++b) {
            const int n = numbers[l][b];
            uint8_t* block = body.data() + static_cast<size_t>(n - 1) * static_cast<size_t>(h.BlockSize());
            PutLe16(block, n < total ? n + 1 : 0);
            PutLe16(block + 2, n - 1);
            const auto& list = levels[l][b];
            PutLe16(block + 4, (static_cast<int>(list.size()) - 1) * rs);
            for (size_t e = 0; e < list.size(); ++e) {
                uint8_t* rec = block + kBlockHead + e * static_cast<size_t>(rs);
                std::memcpy(rec, list[e].Key.data(), std::min<size_t>(list[e].Key.size(), static_cast<size_t>(keyBytes)));
                int child = list[e].Block, count = list[e].Count;
                if (l > 0) {
                    child = numbers[l - 1][b * static_cast<size_t>(perBlock) + e];
                    count = 0;
                    for (const auto& sub : levels[l - 1][b * static_cast<size_t>(perBlock) + e]) count += sub.Count;
                }
                EncodePxShort(static_cast<int16_t>(child), rec + keyBytes);
                EncodePxShort(static_cast<int16_t>(std::min(count, 0x7FFF)), rec + keyBytes + 2);
                EncodePxShort(0, rec + keyBytes + 4);
                ++records;
            }
        }
    }
    if (entries.empty()) {
        body.clear();
        records = 0;
    }
    const int blocks = entries.empty() ? 0 : total;
    h.Set32(pxh::kNumRecords, static_cast<uint32_t>(records));
    h.Set16(pxh::kFileBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kUsedBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kMaxBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    h.Set16(pxh::kLastBlock, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kIndexRoot, blocks > 0 ? 1u : 0u);
    h.Raw[pxh::kIndexLevels] = static_cast<uint8_t>(blocks > 0 ? levels.size() : 0);

    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    {
        TPxFile out(temp, TPxFile::TMode::Create);
        out.WriteAt(0, h.Raw.data(), h.Raw.size());
        if (!body.empty()) out.WriteAt(h.Raw.size(), body.data(), body.size());
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        throw EDBEngineError(kErrWriteFailed, path + ": cannot replace the primary index");
}

}  // namespace korvex
