#include "engine/paradox/ParadoxChain.h"

#include <vector>

#include "foundation/LittleEndian.h"

namespace korvex {

std::vector<uint8_t> ReadPxBlock(const TPxFile& file, const TPxHeader& h, uint16_t number) {
    std::vector<uint8_t> block(static_cast<size_t>(h.BlockSize()));
    file.ReadAt(static_cast<uint64_t>(h.HeaderSize()) + static_cast<uint64_t>(number - 1) * block.size(),
                block.data(), block.size());
    return block;
}

int PxBlockCount(const TPxHeader& h, const uint8_t* block) {
    const int add = static_cast<int16_t>(GetLE16(block + 4));
    const int rs = h.RecordSize();
    if (add < -rs || (add + rs) % rs != 0) return -1;
    const int count = add / rs + 1;
    return count > h.RecordsPerBlock() ? -1 : count;
}

int64_t WalkPxChain(const TPxFile& file, const TPxHeader& h, const TPxBlockVisitor& visit,
                    const TPxProblemSink& problem) {
    const int fileBlocks = h.FileBlocks();
    std::vector<bool> seen(static_cast<size_t>(fileBlocks) + 1, false);
    int64_t records = 0;
    uint16_t previous = 0;
    uint16_t n = static_cast<uint16_t>(h.FirstBlock());
    while (n != 0) {
        if (n > fileBlocks) {
            problem("block " + std::to_string(previous) + " links to block " + std::to_string(n) +
                    ", beyond the " + std::to_string(fileBlocks) + " blocks of the file");
            return records;
        }
        if (seen[n]) {
            problem("block " + std::to_string(previous) + " links back to block " + std::to_string(n) +
                    ": the chain loops");
            return records;
        }
        seen[n] = true;
        const std::vector<uint8_t> block = ReadPxBlock(file, h, n);
        if (GetLE16(block.data() + 2) != previous)
            problem("block " + std::to_string(n) + " has back link " + std::to_string(GetLE16(block.data() + 2)) +
                    " but follows block " + std::to_string(previous));
        const int count = PxBlockCount(h, block.data());
        if (count < 0) {
            problem("block " + std::to_string(n) + " has an impossible record count (last-record offset " +
                    std::to_string(static_cast<int16_t>(GetLE16(block.data() + 4))) + ")");
        } else {
            visit(n, count, block.data() + kPxBlockHead);
            records += count;
        }
        previous = n;
        n = GetLE16(block.data());
    }
    if (previous != h.LastBlock())
        problem("the header's last block is " + std::to_string(h.LastBlock()) + " but the chain ends at block " +
                std::to_string(previous));
    return records;
}

}  // namespace korvex
