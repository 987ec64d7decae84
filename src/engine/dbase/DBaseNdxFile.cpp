#include "engine/dbase/DBaseNdxFile.h"

#include <set>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseFile.h"

namespace korvex {

namespace {

// dbase.md "Single indexes (.ndx)".
constexpr uint32_t kNdxBlock = 512;
constexpr size_t kExpressionAt = 24;
constexpr size_t kMaxExpression = 488;
constexpr int kMaxDepth = 32;

}  // namespace

TNdxFile ReadNdxFile(const std::string& path) {
    const TDBaseFile file(path, TDBaseFile::TMode::Read);
    const auto damaged = [&](const std::string& what) {
        return EDBEngineError(kErrCorruptIndex, "Index " + path + " is damaged: " + what);
    };
    std::string head(kNdxBlock, '\0');
    if (file.ReadSome(0, head.data(), head.size()) != head.size()) throw damaged("the header is cut short");
    TNdxFile ndx;
    const uint32_t root = GetU32(head, 0);
    ndx.KeyLength = static_cast<int>(GetU16(head, 12));
    ndx.KeyType = GetU16(head, 16) ? 'N' : 'C';
    const size_t item = GetU16(head, 18);
    ndx.Unique = head[23] != 0 || head[22] != 0;
    ndx.Expression = head.substr(kExpressionAt, kMaxExpression);
    ndx.Expression.resize(std::min(ndx.Expression.find('\0'), ndx.Expression.size()));
    while (!ndx.Expression.empty() && ndx.Expression.back() == ' ') ndx.Expression.pop_back();
    if (ndx.KeyLength < 1 || item < static_cast<size_t>(ndx.KeyLength) + 8 || 4 + 2 * item > kNdxBlock)
        throw damaged("bad key length");
    if (ndx.Expression.empty()) throw damaged("no key expression");
    const uint64_t blocks = file.Size() / kNdxBlock;
    std::set<uint32_t> seen;
    std::vector<std::pair<uint32_t, int>> stack{{root, 0}};
    std::string block(kNdxBlock, '\0');
    while (!stack.empty()) {
        const auto [page, depth] = stack.back();
        stack.pop_back();
        if (page == 0 || page >= blocks) throw damaged("block " + std::to_string(page) + " lies outside the file");
        if (depth > kMaxDepth || !seen.insert(page).second) throw damaged("block " + std::to_string(page) + " is reached twice");
        file.ReadAt(uint64_t{page} * kNdxBlock, block.data(), block.size());
        const uint32_t count = GetU32(block, 0);
        const bool branch = GetU32(block, 4) != 0;  // a leaf's items have no child block
        if (4 + (uint64_t{count} + (branch ? 1 : 0)) * item > kNdxBlock)
            throw damaged("block " + std::to_string(page) + " counts " + std::to_string(count) + " keys");
        if (!branch) {
            for (size_t i = 0; i < count; ++i)
                ndx.Entries.push_back({block.substr(4 + i * item + 8, static_cast<size_t>(ndx.KeyLength)), GetU32(block, 4 + i * item + 4)});
            continue;
        }
        // A branch of n keys has n + 1 children, the last without a key.
        for (size_t i = count + 1; i-- > 0;) stack.emplace_back(GetU32(block, 4 + i * item), depth + 1);
    }
    return ndx;
}

}  // namespace korvex
