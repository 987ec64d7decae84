#include "engine/dbase/DBaseNdxFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

// dbase.md "Single indexes (.ndx)".
constexpr uint32_t kNdxBlock = 512;

// Offsets in the header (block 0).
namespace ndxh {
constexpr size_t kRootBlock = 0;
constexpr size_t kBlocks = 4;
constexpr size_t kKeyLength = 12;
constexpr size_t kKeysPerBlock = 14;
constexpr size_t kKeyType = 16;
constexpr size_t kItemLength = 18;
constexpr size_t kUniqueToo = 22;  // where some writers keep the unique flag
constexpr size_t kUnique = 23;
constexpr size_t kExpression = 24;
}  // namespace ndxh

// Offsets in a block: the number of keys, then the items (a child block, a record number and
// the key).
constexpr size_t kKeyCountAt = 0;
constexpr size_t kItemsAt = 4;
constexpr size_t kRecNoInItem = 4;
constexpr size_t kKeyInItem = 8;
constexpr size_t kMaxExpression = 100;
constexpr int kMaxKeyLength = 100;
constexpr int kMaxDepth = 32;

size_t ItemLength(int keyLength) { return (static_cast<size_t>(keyLength) + kKeyInItem + 3) / 4 * 4; }
// A full branch holds one child pointer more than it has keys.
size_t BranchMax(size_t item, size_t keysPerBlock) { return std::min(keysPerBlock, (kNdxBlock - kItemsAt - 4) / item); }

EDBEngineError Damaged(const std::string& path, const std::string& what) {
    return EDBEngineError(kErrCorruptIndex, "Index " + path + " is damaged: " + what);
}

// A block: the count of keys, then items of a child block (0 in a leaf), a record number (0 in
// a branch) and the key; a branch's last item holds the child for the keys above the others.
std::string NodeBytes(const TIndexNode& node, const TNdxFile& def, size_t item) {
    std::string block(kNdxBlock, '\0');
    const size_t keyed = node.Leaf ? node.Ptr.size() : node.Ptr.size() - 1;
    PutLE32(block, kKeyCountAt, static_cast<uint32_t>(keyed));
    for (size_t i = 0; i < node.Ptr.size(); ++i) {
        const size_t at = kItemsAt + i * item;
        PutLE32(block, at + (node.Leaf ? kRecNoInItem : 0), node.Ptr[i]);
        if (at + kKeyInItem + static_cast<size_t>(def.KeyLength) > kNdxBlock || node.Keys[i].empty()) continue;
        std::string key = node.Keys[i];
        key.resize(static_cast<size_t>(def.KeyLength), def.KeyType == 'C' ? ' ' : '\0');
        block.replace(at + kKeyInItem, key.size(), key);
    }
    return block;
}

}  // namespace

TNdxIndex::TNdxIndex(const std::string& path, bool writable)
    : m_file(std::make_unique<TDBaseFile>(path, writable ? TDBaseFile::TMode::ReadWrite : TDBaseFile::TMode::Read)) {
    std::string head(kNdxBlock, '\0');
    if (m_file->ReadSome(0, head.data(), head.size()) != head.size()) throw Damaged(path, "the header is cut short");
    m_def.KeyLength = static_cast<int>(GetLE16(head, ndxh::kKeyLength));
    m_keysPerBlock = GetLE16(head, ndxh::kKeysPerBlock);
    m_def.KeyType = GetLE16(head, ndxh::kKeyType) ? 'N' : 'C';
    m_item = GetLE16(head, ndxh::kItemLength);
    m_def.Unique = head[ndxh::kUnique] != 0 || head[ndxh::kUniqueToo] != 0;
    m_def.Expression = head.substr(ndxh::kExpression, kMaxExpression);
    m_def.Expression.resize(std::min(m_def.Expression.find('\0'), m_def.Expression.size()));
    while (!m_def.Expression.empty() && m_def.Expression.back() == ' ') m_def.Expression.pop_back();
    if (m_def.KeyLength < 1 || m_def.KeyLength > kMaxKeyLength || (m_def.KeyType == 'N' && m_def.KeyLength != 8) ||
        m_item < static_cast<size_t>(m_def.KeyLength) + kKeyInItem || kItemsAt + 2 * m_item > kNdxBlock)
        throw Damaged(path, "bad key length");
    // Some writers leave the count of keys a block holds at 0; the item length gives it.
    const size_t fit = (kNdxBlock - kItemsAt) / m_item;
    if (m_keysPerBlock < 2 || m_keysPerBlock > fit) m_keysPerBlock = fit;
    if (m_def.Expression.empty()) throw Damaged(path, "no key expression");
    ReadRoot();
}

TNdxIndex::~TNdxIndex() = default;

void TNdxIndex::ReadRoot() {
    std::string head(8, '\0');
    m_file->ReadAt(0, head.data(), head.size());
    m_root = GetLE32(head, ndxh::kRootBlock);
    m_pages = GetLE32(head, ndxh::kBlocks);
    m_size = m_file->Size();
}

int TNdxIndex::Compare(const std::string& a, const std::string& b) const {
    return CompareMdxKeys(a, b, m_def.KeyType == 'C' ? 'C' : 'D');  // 'D': 8-byte doubles
}

TIndexNode TNdxIndex::ReadNode(uint32_t page) const {
    if (page == 0 || uint64_t{page} * kNdxBlock + kNdxBlock > m_size)
        throw Damaged(Path(), "block " + std::to_string(page) + " lies outside the file");
    std::string block(kNdxBlock, '\0');
    m_file->ReadAt(uint64_t{page} * kNdxBlock, block.data(), block.size());
    const uint32_t count = GetLE32(block, kKeyCountAt);
    TIndexNode node;
    node.Leaf = GetLE32(block, kItemsAt) == 0;  // a leaf's items have no child block
    const uint64_t room = node.Leaf ? kItemsAt + uint64_t{count} * m_item : kItemsAt + uint64_t{count} * m_item + 4;
    if (room > kNdxBlock) throw Damaged(Path(), "block " + std::to_string(page) + " counts " + std::to_string(count) + " keys");
    const size_t items = node.Leaf ? count : count + 1;
    for (size_t i = 0; i < items; ++i) {
        const size_t at = kItemsAt + i * m_item;
        node.Ptr.push_back(GetLE32(block, at + (node.Leaf ? kRecNoInItem : 0)));
        node.Keys.push_back(at + kKeyInItem < kNdxBlock ? block.substr(at + kKeyInItem, static_cast<size_t>(m_def.KeyLength)) : std::string());
    }
    return node;
}

void TNdxIndex::WriteNode(uint32_t page, const TIndexNode& node) {
    m_file->WriteAt(uint64_t{page} * kNdxBlock, NodeBytes(node, m_def, m_item));
}

std::vector<TMdxEntry> TNdxIndex::ReadEntries() const {
    m_size = m_file->Size();
    std::string head(4, '\0');
    m_file->ReadAt(0, head.data(), head.size());
    std::vector<TMdxEntry> out;
    std::set<uint32_t> seen;
    std::vector<std::pair<uint32_t, int>> stack{{GetLE32(head, ndxh::kRootBlock), 0}};
    while (!stack.empty()) {
        const auto [page, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxDepth || !seen.insert(page).second)
            throw Damaged(Path(), "block " + std::to_string(page) + " is reached twice");
        const TIndexNode node = ReadNode(page);
        if (node.Leaf) {
            for (size_t i = 0; i < node.Ptr.size(); ++i) out.push_back({node.Keys[i], node.Ptr[i]});
            continue;
        }
        for (size_t i = node.Ptr.size(); i-- > 0;) stack.emplace_back(node.Ptr[i], depth + 1);
    }
    return out;
}

bool TNdxIndex::Insert(const std::string& key, uint32_t recNo) {
    // Another program may have split blocks since: take the root and the block count anew.
    ReadRoot();
    TIndexTreeIo io;
    io.Read = [this](uint32_t page) { return ReadNode(page); };
    io.Write = [this](uint32_t page, const TIndexNode& node) { WriteNode(page, node); };
    io.NewPage = [this] {
        const uint32_t page = std::max<uint32_t>(m_pages, static_cast<uint32_t>((m_size + kNdxBlock - 1) / kNdxBlock));
        m_pages = page + 1;
        m_size = uint64_t{m_pages} * kNdxBlock;
        std::string count(4, '\0');
        PutLE32(count, 0, m_pages);
        m_file->WriteAt(ndxh::kBlocks, count);
        return page;
    };
    io.SetRoot = [this](uint32_t page) {
        m_root = page;
        std::string root(4, '\0');
        PutLE32(root, 0, page);
        m_file->WriteAt(ndxh::kRootBlock, root);
    };
    io.Compare = [this](const std::string& a, const std::string& b) { return Compare(a, b); };
    io.LeafMax = m_keysPerBlock;
    io.BranchMax = BranchMax(m_item, m_keysPerBlock);
    io.Name = "Index " + Path();
    return InsertIndexKey(io, m_root, key, recNo, m_def.Unique);
}

// Equal keys may lie under several children of a branch: each one whose highest key reaches
// `key` is searched, up to the first that lies above it.
TNdxIndex::TRemoved TNdxIndex::RemoveBelow(uint32_t page, const std::string& key, uint32_t recNo, int depth) {
    if (depth > kMaxDepth) throw Damaged(Path(), "its tree loops");
    TIndexNode node = ReadNode(page);
    if (node.Leaf) {
        for (size_t i = 0; i < node.Ptr.size(); ++i) {
            if (node.Ptr[i] != recNo || Compare(node.Keys[i], key) != 0) continue;
            if (node.Ptr.size() == 1 && page != m_root) return TRemoved::Emptied;
            node.Ptr.erase(node.Ptr.begin() + static_cast<ptrdiff_t>(i));
            node.Keys.erase(node.Keys.begin() + static_cast<ptrdiff_t>(i));
            WriteNode(page, node);
            return TRemoved::Yes;
        }
        return TRemoved::No;
    }
    const size_t last = node.Ptr.size() - 1;
    size_t i = 0;
    while (i < last && Compare(node.Keys[i], key) < 0) ++i;
    for (; i <= last; ++i) {
        const TRemoved r = RemoveBelow(node.Ptr[i], key, recNo, depth + 1);
        if (r != TRemoved::No) return r;
        if (i < last && Compare(node.Keys[i], key) > 0) break;
    }
    return TRemoved::No;
}

bool TNdxIndex::Remove(const std::string& key, uint32_t recNo) {
    ReadRoot();
    return RemoveBelow(m_root, key, recNo, 0) == TRemoved::Yes;
}

std::string EncodeNdxKey(const TExprValue& value, const TNdxFile& def) {
    if (def.KeyType == 'C') {
        std::string key = value.Kind == TExprValue::TKind::Logical ? std::string(value.Logical ? "T" : "F") : value.Text;
        key.resize(static_cast<size_t>(def.KeyLength), ' ');
        return key;
    }
    const double n = value.Kind == TExprValue::TKind::Date     ? JulianDayOf(value.Days)
                     : value.Kind == TExprValue::TKind::Number ? value.Number
                                                               : 0.0;
    std::string key(8, '\0');
    std::memcpy(key.data(), &n, 8);  // little-endian IEEE double, as on the machines we run on
    return key;
}

void WriteNdxFile(const std::string& path, const TNdxFile& def, const std::vector<TMdxEntry>& entries, TFileSwap* into) {
    const size_t item = ItemLength(def.KeyLength);
    if (def.KeyLength < 1 || def.KeyLength > kMaxKeyLength || def.Expression.empty() ||
        def.Expression.size() > kMaxExpression)
        throw EDBEngineError(kErrInvalidRequest, "Index " + path + " needs a key of 1 to 100 characters");
    const size_t perBlock = (kNdxBlock - kItemsAt) / item;
    std::string head(kNdxBlock, '\0');
    PutLE16(head, ndxh::kKeyLength, static_cast<uint32_t>(def.KeyLength));
    PutLE16(head, ndxh::kKeysPerBlock, static_cast<uint32_t>(perBlock));
    PutLE16(head, ndxh::kKeyType, def.KeyType == 'C' ? 0 : 1);
    PutLE16(head, ndxh::kItemLength, static_cast<uint32_t>(item));
    head[ndxh::kUnique] = def.Unique ? 1 : 0;
    head.replace(ndxh::kExpression, def.Expression.size(), def.Expression);
    std::string file = head;
    uint32_t next = 1;
    const uint32_t root = LoadIndexTree(entries, perBlock, BranchMax(item, perBlock), [&](const TIndexNode& node) {
        file += NodeBytes(node, def, item);
        return next++;
    });
    PutLE32(file, ndxh::kRootBlock, root);
    PutLE32(file, ndxh::kBlocks, next);
    const std::string temp = path + ".new";
    std::remove(temp.c_str());
    try {
        TDBaseFile out(temp, TDBaseFile::TMode::Create);
        out.WriteAt(0, file);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    PutFileInPlace(temp, path, into);
}

TNdxFile ReadNdxFile(const std::string& path) {
    const TNdxIndex index(path, false);
    TNdxFile ndx = index.Definition();
    ndx.Entries = index.ReadEntries();
    return ndx;
}

}  // namespace korvex
