/*
 * Reads, extends and writes .mdx index files, in which each tag has a header block and a B-tree of
 * fixed-size blocks addressed by 512-byte page numbers. Opening a TMdxIndex checks the tag table
 * and loads the tags; ReadEntries then walks a tree and Append inserts a key through callbacks
 * that read and write its blocks. WriteMdxFile builds a whole file in memory, tag after tag, and
 * puts it in place under its final name. ReadNode and NodeBytes are the two sides of one block
 * format and must change together.
 */
#include "engine/dbase/DBaseMdxFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "foundation/LittleEndian.h"
#include "foundation/NewFilesGuard.h"

namespace korvex {

namespace {

// docs/formats/dbase.md "Production index".
constexpr size_t kMdxHeaderSize = 544;  // where the tag entries begin
constexpr uint32_t kMdxPage = 512;
// 4 pages are 2048 bytes, exactly the 544 header bytes plus 47 tag entries of 32. Tag headers and
// tree blocks start at page 4, so a lower page number is damage.
constexpr uint32_t kHeaderPages = 4;
// Block size of files written here. Files opened for reading or appending keep the size their own
// header gives, held in m_blockBytes.
constexpr uint32_t kNewBlockBytes = 1024;
constexpr size_t kMaxTags = 47;
constexpr size_t kTagEntryLength = 32;

// Offsets in the file header.
namespace mdxh {
constexpr size_t kVersion = 0;
constexpr size_t kCreated = 1;
constexpr size_t kTableStem = 4;
constexpr size_t kPagesPerBlock = 20;
constexpr size_t kBlockBytes = 22;
constexpr size_t kProduction = 24;
constexpr size_t kTagSlots = 25;
constexpr size_t kTagEntryBytes = 26;
constexpr size_t kTagsInUse = 28;
constexpr size_t kMark1B = 31;
constexpr size_t kPages = 32;
constexpr size_t kUpdated = 44;
constexpr size_t kMark529 = 529;
}  // namespace mdxh

// Offsets in a tag entry.
namespace mdxe {
constexpr size_t kHeaderPage = 0;
constexpr size_t kName = 4;
constexpr size_t kFormat = 15;
constexpr size_t kLeft = 16, kRight = 17, kParent = 18;  // the tags' binary tree by name
constexpr size_t kMark02 = 19;
constexpr size_t kKeyType = 20;
}  // namespace mdxe

// Offsets in a tag header.
namespace mdxt {
constexpr size_t kRootPage = 0;
constexpr size_t kPages = 4;
constexpr size_t kFormat = 8;
constexpr size_t kKeyType = 9;
constexpr size_t kMark1B = 11;
constexpr size_t kKeyLength = 12;
constexpr size_t kKeysPerBlock = 14;
constexpr size_t kDateKeys = 16;
constexpr size_t kItemLength = 18;
constexpr size_t kSerial = 20;
constexpr size_t kUnique = 23;
constexpr size_t kExpression = 24;
constexpr size_t kExpressionBytes = 220;
constexpr size_t kHasFilter = 245;
constexpr size_t kHasKeys = 246;
constexpr size_t kRootPageCopies[] = {248, 252};
constexpr size_t kMade = 257;
constexpr size_t kSingleField = 480;
constexpr size_t kFilter = 762;
}  // namespace mdxt

// Offsets in a tree block: the number of keys, then the items (a page or record number and
// the key).
constexpr size_t kKeyCountAt = 0;
constexpr size_t kItemsAt = 8;
constexpr size_t kItemKey = 4;

constexpr size_t kMaxExpression = mdxt::kExpressionBytes - 1;
// 1024 - 762 - 1 = 261 bytes: the filter runs to the end of the tag header block and leaves one
// byte for the closing NUL.
constexpr size_t kMaxFilter = kNewBlockBytes - mdxt::kFilter - 1;
constexpr uint8_t kFormatBase = 0x10;
constexpr uint8_t kDescendingFlag = 0x08;
constexpr uint8_t kUniqueFlag = 0x40;
// Limits the descent of a damaged tree; with at least two keys to a block, a sound tree stays far
// below it.
constexpr int kMaxDepth = 32;

// Returns an empty string when `at` lies past the end, since a tag header at the end of the file
// may have been read short. Text without a NUL runs to `max` bytes or the end.
std::string CString(const std::string& bytes, size_t at, size_t max) {
    if (at >= bytes.size()) return {};
    std::string s = bytes.substr(at, max);
    s.resize(std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A 4-byte page or record number plus the key, rounded up to a multiple of 4: key lengths 9 to 12
// all give 16, and 13 gives 20.
int ItemLength(int keyLength) { return (keyLength + 4 + 3) / 4 * 4; }
// The 12 bytes set aside are the 8 before the first item and the 4 of a branch's last child
// number. A 10-byte key in a 1024-byte block gives 1012 / 16 = 63 keys, which end at byte 1016 and
// leave room for that number.
int KeysPerBlock(int keyLength, uint32_t blockBytes) {
    return static_cast<int>((blockBytes - 12) / static_cast<uint32_t>(ItemLength(keyLength)));
}

void PutDate(std::string& b, size_t at) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // One byte holds the years since 1900, so 2024 is stored as 124; tm_mon counts from 0, the
    // file from 1.
    b[at] = static_cast<char>(tm.tm_year);
    b[at + 1] = static_cast<char>(tm.tm_mon + 1);
    b[at + 2] = static_cast<char>(tm.tm_mday);
}

// Reversing the result keeps a descending tag's tree in its own scan order, so insertion needs no
// separate case for it.
int Cmp(const TMdxTag& tag, const std::string& a, const std::string& b) {
    const int c = CompareMdxKeys(a, b, tag.KeyType);
    return tag.Descending ? -c : c;
}

}  // namespace

namespace {

std::string NodeBytes(const TMdxTag& tag, const TIndexNode& node, uint32_t blockBytes) {
    std::string block(blockBytes, '\0');
    const size_t item = static_cast<size_t>(ItemLength(tag.KeyLength));
    // A branch has one child more than it has keys; the last child covers the keys above the last
    // key and is written after the items.
    const size_t keyed = node.Leaf ? node.Ptr.size() : node.Ptr.size() - 1;
    PutLE32(block, kKeyCountAt, static_cast<uint32_t>(keyed));
    for (size_t i = 0; i < keyed; ++i) {
        PutLE32(block, kItemsAt + i * item, node.Ptr[i]);
        std::string key = node.Keys[i];
        // Gives every key the full width: text is padded with blanks, other types with NULs, and a
        // longer key is cut. Without it the replace below would leave an item partly filled.
        key.resize(static_cast<size_t>(tag.KeyLength), tag.KeyType == 'C' ? ' ' : '\0');
        block.replace(kItemsAt + i * item + kItemKey, key.size(), key);
    }
    // A leaf leaves these 4 bytes zero, and that is how ReadNode tells a leaf from a branch.
    if (!node.Leaf) PutLE32(block, kItemsAt + keyed * item, node.Ptr.back());
    return block;
}

}  // namespace

TMdxIndex::TMdxIndex(const std::string& path, bool writable)
    : m_file(std::make_unique<TDBaseFile>(path, writable ? TDBaseFile::TMode::ReadWrite : TDBaseFile::TMode::Read)) {
    // Builds the error and leaves the throw to the caller, so each check below reads as one
    // statement.
    const auto damaged = [&](const std::string& what) {
        return EDBEngineError(kErrCorruptIndex, "Index " + path + " is damaged: " + what);
    };
    std::string head(kMdxHeaderSize, '\0');
    if (m_file->ReadSome(0, head.data(), head.size()) != head.size()) throw damaged("the header is cut short");
    const size_t tagLength = static_cast<uint8_t>(head[mdxh::kTagEntryBytes]);
    const size_t used = GetLE16(head, mdxh::kTagsInUse);
    m_blockBytes = GetLE16(head, mdxh::kBlockBytes);
    m_pages = GetLE32(head, mdxh::kPages);
    // The entry fields read below reach up to byte 20, so an entry shorter than 32 bytes is
    // refused. A longer one is accepted, and its length is then the step from tag to tag.
    if (tagLength < kTagEntryLength || used > kMaxTags) throw damaged("bad tag table");
    // Blocks are addressed by page number, so a block must fill whole pages.
    if (m_blockBytes < kMdxPage || m_blockBytes % kMdxPage != 0) throw damaged("bad block size");
    const uint64_t size = m_file->Size();
    for (size_t i = 0; i < used; ++i) {
        std::string entry(tagLength, '\0');
        m_file->ReadAt(kMdxHeaderSize + i * tagLength, entry.data(), entry.size());
        const uint32_t page = GetLE32(entry, mdxe::kHeaderPage);
        const std::string no = std::to_string(i + 1);
        // Asks for the tag header up to the end of its expression, 24 + 220 = 244 bytes, so the
        // fixed fields before that can be read without further tests. The 64-bit product keeps a
        // large page number from wrapping round to a small offset.
        if (page < kHeaderPages || uint64_t{page} * kMdxPage + mdxt::kExpression + mdxt::kExpressionBytes > size)
            throw damaged("tag " + no + " lies outside the file");
        // At least 1024 bytes even when blocks are 512, because the filter starts at byte 762 of
        // the tag header. The buffer then shrinks to what the file had, which the size tests on
        // the later fields depend on.
        std::string header(std::max<size_t>(m_blockBytes, kNewBlockBytes), '\0');
        header.resize(m_file->ReadSome(uint64_t{page} * kMdxPage, header.data(), header.size()));
        TMdxTag tag;
        tag.Name = CString(entry, mdxe::kName, 11);
        tag.HeaderPage = page;
        tag.RootPage = GetLE32(header, mdxt::kRootPage);
        // The tag entry's type wins; the tag header's is used when the entry has 0.
        tag.KeyType = entry[mdxe::kKeyType] ? entry[mdxe::kKeyType] : header[mdxt::kKeyType];
        const uint8_t format = static_cast<uint8_t>(header[mdxt::kFormat]);
        // The flag counts from either place. WriteMdxFile sets it only in the tag header and
        // writes the plain format byte to the entry.
        tag.Descending = ((static_cast<uint8_t>(entry[mdxe::kFormat]) | format) & kDescendingFlag) != 0;
        tag.Unique = header[mdxt::kUnique] != 0 || (format & kUniqueFlag) != 0;
        tag.KeyLength = static_cast<int>(GetLE16(header, mdxt::kKeyLength));
        tag.Expression = CString(header, mdxt::kExpression, mdxt::kExpressionBytes);
        tag.SingleField = header.size() > mdxt::kSingleField && header[mdxt::kSingleField] == 1;
        if (header.size() > mdxt::kHasFilter && header[mdxt::kHasFilter]) tag.Filter = CString(header, mdxt::kFilter, kMaxFilter);
        if (tag.Name.empty() || tag.Expression.empty()) throw damaged("tag " + no + " has no name or expression");
        // Rejects a key so long that a block holds fewer than two, and a stored item length that
        // differs from the computed one. Items are located by the computed length, so a mismatch
        // would make every key after the first come from the wrong bytes.
        if (tag.KeyLength < 1 || KeysPerBlock(tag.KeyLength, m_blockBytes) < 2 ||
            static_cast<int>(GetLE16(header, mdxt::kItemLength)) != ItemLength(tag.KeyLength))
            throw damaged("tag " + tag.Name + " has a bad key length");
        m_tags.push_back(tag);
    }
    // Starts as false even for tags that have keys: it records whether this object has written the
    // has-keys byte, not what the file says.
    m_keysMarked.assign(m_tags.size(), false);
    m_size = size;
}

TMdxIndex::~TMdxIndex() = default;

// The list is returned by value, so it outlives the temporary index, whose file closes here.
std::vector<TMdxTag> ReadMdxTags(const std::string& path) { return TMdxIndex(path, false).Tags(); }

// Reads one block and checks its page and key count before taking items from it. A leaf has as
// many Ptr values as keys (record numbers); a branch has one more (child pages).
TIndexNode TMdxIndex::ReadNode(const TMdxTag& tag, uint32_t page) const {
    const auto damaged = [&](const std::string& what) {
        return EDBEngineError(kErrCorruptIndex, "Index " + Path() + " is damaged: tag " + tag.Name + ": " + what);
    };
    // m_size is the size last taken from the file or set by NewPage. Callers refresh it first, or
    // blocks added by another program would look like damage.
    if (page < kHeaderPages || uint64_t{page} * kMdxPage + m_blockBytes > m_size)
        throw damaged("page " + std::to_string(page) + " lies outside the file");
    std::string block(m_blockBytes, '\0');
    m_file->ReadAt(uint64_t{page} * kMdxPage, block.data(), block.size());
    const size_t item = static_cast<size_t>(ItemLength(tag.KeyLength));
    const uint32_t count = GetLE32(block, kKeyCountAt);
    // This limit keeps the item loop and the child number after it inside the block.
    if (count > static_cast<uint32_t>(KeysPerBlock(tag.KeyLength, m_blockBytes)))
        throw damaged("page " + std::to_string(page) + " counts " + std::to_string(count) + " keys");
    TIndexNode node;
    for (size_t i = 0; i < count; ++i) {
        node.Ptr.push_back(GetLE32(block, kItemsAt + i * item));
        node.Keys.push_back(block.substr(kItemsAt + i * item + kItemKey, static_cast<size_t>(tag.KeyLength)));
    }
    const size_t after = kItemsAt + count * item;
    const uint32_t right = after + 4 <= block.size() ? GetLE32(block, after) : 0;
    if (right != 0) {  // a branch: the child for keys above the last
        node.Leaf = false;
        node.Ptr.push_back(right);
        // An empty key for the last child keeps Keys and Ptr the same length; NodeBytes does not
        // write it.
        node.Keys.emplace_back();
    }
    return node;
}

std::vector<TMdxEntry> TMdxIndex::ReadEntries(size_t tagNo) const {
    const TMdxTag& tag = m_tags.at(tagNo);
    // The file may have grown since it was opened, and ReadNode checks pages against this size.
    m_size = m_file->Size();
    std::vector<TMdxEntry> out;
    std::set<uint32_t> seen;
    // Depth-first, left to right: a stack of (page, depth) with the rightmost child on top last.
    std::vector<std::pair<uint32_t, int>> stack{{tag.RootPage, 0}};
    while (!stack.empty()) {
        const auto [page, depth] = stack.back();
        stack.pop_back();
        // Each page may be visited once. A damaged child number that leads back up the tree would
        // otherwise loop for ever or return entries twice.
        if (depth > kMaxDepth || !seen.insert(page).second)
            throw EDBEngineError(kErrCorruptIndex, "Index " + Path() + " is damaged: tag " + tag.Name +
                                                       ": page " + std::to_string(page) + " is reached twice");
        const TIndexNode node = ReadNode(tag, page);
        if (node.Leaf) {
            for (size_t i = 0; i < node.Ptr.size(); ++i) out.push_back({node.Keys[i], node.Ptr[i]});
            continue;
        }
        // Pushed from right to left so that the leftmost child is popped first, which makes the
        // entries come out in tree order. For children 6, 8 and 10, page 6 is read next.
        for (size_t i = node.Ptr.size(); i-- > 0;) stack.emplace_back(node.Ptr[i], depth + 1);
    }
    return out;
}

// Reserves a block at the end and records the new page count in the file header at once. The block
// itself has no content until the caller writes it.
uint32_t TMdxIndex::NewPage() {
    // Takes the larger of the header's count and the real file length, so a count that lags behind
    // does not hand out a block in use. With 20 pages counted and 11264 bytes in the file, 11264 /
    // 512 = 22 is the new page.
    const uint32_t page = std::max<uint32_t>(m_pages, static_cast<uint32_t>(m_size / kMdxPage));
    m_pages = page + m_blockBytes / kMdxPage;
    // Moved on before the block is written, so that ReadNode and the next NewPage already reckon
    // with it.
    m_size = uint64_t{m_pages} * kMdxPage;
    std::string count(4, '\0');
    PutLE32(count, 0, m_pages);
    m_file->WriteAt(mdxh::kPages, count);
    return page;
}

// Inserts one key into a tag's tree; false means InsertIndexKey did not add it. The caller must
// hold the table's count lock, because the root and page count read here have to stay current
// until the last block is written.
bool TMdxIndex::Append(size_t tagNo, const std::string& key, uint32_t recNo) {
    TMdxTag& tag = m_tags.at(tagNo);
    // Another program appending to the table may have split pages since: take the root and
    // the page count from the file (appends are serialised by the table's count lock).
    std::string word(4, '\0');
    m_file->ReadAt(uint64_t{tag.HeaderPage} * kMdxPage + mdxt::kRootPage, word.data(), 4);
    tag.RootPage = GetLE32(word, 0);
    m_file->ReadAt(mdxh::kPages, word.data(), 4);
    m_pages = GetLE32(word, 0);
    m_size = m_file->Size();
    TIndexTreeIo io;
    io.Read = [&](uint32_t page) { return ReadNode(tag, page); };
    io.Write = [&](uint32_t page, const TIndexNode& node) {
        m_file->WriteAt(uint64_t{page} * kMdxPage, NodeBytes(tag, node, m_blockBytes));
    };
    io.NewPage = [&] { return NewPage(); };
    // Keeps the copy in memory and the word at the start of the tag header in step; the next
    // Append reads that word back.
    io.SetRoot = [&](uint32_t page) {
        tag.RootPage = page;
        std::string root(4, '\0');
        PutLE32(root, 0, page);
        m_file->WriteAt(uint64_t{tag.HeaderPage} * kMdxPage + mdxt::kRootPage, root);
    };
    io.Compare = [&](const std::string& a, const std::string& b) { return Cmp(tag, a, b); };
    // Branches can take as many keys as leaves because KeysPerBlock has already set aside the 4
    // bytes for their extra child.
    io.LeafMax = io.BranchMax = static_cast<size_t>(KeysPerBlock(tag.KeyLength, m_blockBytes));
    io.Name = "Index " + Path() + ": tag " + tag.Name;
    if (!InsertIndexKey(io, tag.RootPage, key, recNo, tag.Unique)) return false;
    // The byte is written once per tag and open index; later appends save the write.
    if (!m_keysMarked[tagNo]) {
        m_file->WriteAt(uint64_t{tag.HeaderPage} * kMdxPage + mdxt::kHasKeys, std::string(1, '\x01'));
        m_keysMarked[tagNo] = true;
    }
    return true;
}

namespace {

// The tags' binary tree by name (dbase.md "Production index", tag entry): each tag is placed
// below the first one, in the order the tags are listed.
void LinkTagTree(std::string& file, const std::vector<TMdxTag>& tags) {
    for (size_t i = 1; i < tags.size(); ++i) {
        size_t at = 0;
        for (;;) {
            // Names are compared in upper case, as they are stored. An equal name goes to the
            // right.
            const size_t side = Upper(tags[i].Name) < Upper(tags[at].Name) ? mdxe::kLeft : mdxe::kRight;
            const size_t slot = kMdxHeaderSize + at * kTagEntryLength + side;
            if (file[slot] == 0) {
                // Links are entry numbers from 1, so that 0 can mean no link; the slots must
                // therefore be zero on entry. With tags NAME, CITY, ZIP and AGE, NAME gets left 2
                // and right 3, and AGE goes below CITY as its left 4, with parent 2.
                file[slot] = static_cast<char>(i + 1);
                file[kMdxHeaderSize + i * kTagEntryLength + mdxe::kParent] = static_cast<char>(at + 1);
                break;
            }
            // Back from the stored number to an index from 0. The loop ends because each step goes
            // one level down a tree that has only earlier tags in it.
            at = static_cast<uint8_t>(file[slot]) - 1;
        }
    }
}

// Appends the B-tree of one tag to `file` (pages from `next` on) and returns its root page.
uint32_t AppendTree(std::string& file, uint32_t& next, const TMdxTag& tag, const std::vector<TMdxEntry>& entries) {
    const size_t perBlock = static_cast<size_t>(KeysPerBlock(tag.KeyLength, kNewBlockBytes));
    // The callback adds each node at the end of `file` and returns its page. `next` must stay
    // equal to file.size() / 512 throughout, as the page numbers come from it and not from the
    // file; a 1024-byte block moves it on by 2.
    return LoadIndexTree(entries, perBlock, perBlock, [&](const TIndexNode& node) {
        file += NodeBytes(tag, node, kNewBlockBytes);
        const uint32_t page = next;
        next += kNewBlockBytes / kMdxPage;
        return page;
    });
}

// Needs tag.RootPage to be set, so it can run only after the tag's tree is built. The expression
// and filter lengths must already be checked, or the replace calls would run over other fields or
// lengthen the block.
std::string TagHeaderBytes(const TMdxTag& tag, uint32_t pages, bool hasKeys) {
    std::string h(kNewBlockBytes, '\0');
    PutLE32(h, mdxt::kRootPage, tag.RootPage);
    PutLE32(h, mdxt::kPages, pages);
    // A descending unique tag gets 0x10 + 0x08 + 0x40 = 0x58. Uniqueness is also stored in its own
    // byte below, and the reader accepts either.
    h[mdxt::kFormat] = static_cast<char>(kFormatBase | (tag.Descending ? kDescendingFlag : 0) | (tag.Unique ? kUniqueFlag : 0));
    h[mdxt::kKeyType] = tag.KeyType;
    h[mdxt::kMark1B] = 0x1B;
    PutLE16(h, mdxt::kKeyLength, static_cast<uint32_t>(tag.KeyLength));
    PutLE16(h, mdxt::kKeysPerBlock, static_cast<uint32_t>(KeysPerBlock(tag.KeyLength, kNewBlockBytes)));
    PutLE16(h, mdxt::kDateKeys, tag.KeyType == 'D' ? 1 : 0);
    PutLE16(h, mdxt::kItemLength, static_cast<uint32_t>(ItemLength(tag.KeyLength)));
    h[mdxt::kSerial] = 1;
    h[mdxt::kUnique] = tag.Unique ? 1 : 0;
    h.replace(mdxt::kExpression, tag.Expression.size(), tag.Expression);
    h[mdxt::kHasFilter] = tag.Filter.empty() ? 0 : 1;
    h[mdxt::kHasKeys] = hasKeys ? 1 : 0;
    // The root page is repeated at these two offsets; the reader here uses the one at offset 0.
    for (size_t at : mdxt::kRootPageCopies) PutLE32(h, at, tag.RootPage);
    PutDate(h, mdxt::kMade);
    h[mdxt::kSingleField] = tag.SingleField ? 1 : 0;
    h.replace(mdxt::kFilter, tag.Filter.size(), tag.Filter);
    return h;
}

}  // namespace

void WriteMdxFile(const std::string& path, const std::string& tableStem, std::vector<TMdxTag>& tags,
                  const std::vector<std::vector<TMdxEntry>>& entries, TFileSwap* into) {
    // There must be one entry list for each tag, as both are indexed by the same number below. A
    // file without tags is refused too.
    if (tags.empty() || tags.size() > kMaxTags || entries.size() != tags.size())
        throw EDBEngineError(kErrInvalidRequest, "Index " + path + " needs 1 to 47 tags");
    for (const auto& tag : tags) {
        // Checked for all tags before building starts, because TagHeaderBytes copies both texts
        // without a limit.
        if (tag.Expression.size() > kMaxExpression || tag.Filter.size() > kMaxFilter)
            throw EDBEngineError(kErrInvalidRequest, "The expressions of index tag " + tag.Name + " are too long");
        // Two items must fit into the 1012 usable bytes, which allows an item of 504 and so a key
        // of up to 500 bytes.
        if (tag.KeyLength < 1 || KeysPerBlock(tag.KeyLength, kNewBlockBytes) < 2)
            throw EDBEngineError(kErrInvalidRequest, "The key of index tag " + tag.Name + " is too long");
    }
    std::string file(kHeaderPages * kMdxPage, '\0');
    uint32_t next = kHeaderPages;
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // tag header page, pages of the tag
    for (size_t t = 0; t < tags.size(); ++t) {
        const uint32_t headerPage = next;
        const size_t headerAt = file.size();
        // Holds the place of the tag header, which comes before its tree but needs the root page
        // and page count known only afterwards.
        file.append(kNewBlockBytes, '\0');
        next += kNewBlockBytes / kMdxPage;
        tags[t].HeaderPage = headerPage;
        tags[t].RootPage = AppendTree(file, next, tags[t], entries[t]);
        // The page count takes in the header itself. A first tag whose tree is a single block has
        // its header at page 4, its root at page 6 and `next` at 8, so it counts 4 pages.
        file.replace(headerAt, kNewBlockBytes, TagHeaderBytes(tags[t], next - headerPage, !entries[t].empty()));
    }
    file[mdxh::kVersion] = 2;
    PutDate(file, mdxh::kCreated);
    // 16 bytes from offset 4 end just before the next field at offset 20; a full-length name has
    // no closing NUL.
    const std::string name = Upper(tableStem).substr(0, 16);
    file.replace(mdxh::kTableStem, name.size(), name);
    PutLE16(file, mdxh::kPagesPerBlock, kNewBlockBytes / kMdxPage);
    PutLE16(file, mdxh::kBlockBytes, kNewBlockBytes);
    file[mdxh::kProduction] = 1;
    file[mdxh::kTagSlots] = static_cast<char>(kMaxTags + 1);
    file[mdxh::kTagEntryBytes] = static_cast<char>(kTagEntryLength);
    PutLE16(file, mdxh::kTagsInUse, static_cast<uint32_t>(tags.size()));
    file[mdxh::kMark1B] = 0x1B;
    PutLE32(file, mdxh::kPages, next);
    PutDate(file, mdxh::kUpdated);
    file[mdxh::kMark529] = 1;
    for (size_t t = 0; t < tags.size(); ++t) {
        const size_t at = kMdxHeaderSize + t * kTagEntryLength;
        PutLE32(file, at + mdxe::kHeaderPage, tags[t].HeaderPage);
        // 10 characters leave a NUL in the 11 bytes before the format byte. LinkTagTree still
        // compares the uncut names.
        const std::string tagName = Upper(tags[t].Name).substr(0, 10);
        file.replace(at + mdxe::kName, tagName.size(), tagName);
        file[at + mdxe::kFormat] = static_cast<char>(kFormatBase);
        file[at + mdxe::kMark02] = 0x02;
        file[at + mdxe::kKeyType] = tags[t].KeyType;
    }
    // Runs once on entries whose link bytes are still zero, which it takes as free slots.
    LinkTagTree(file, tags);
    const std::string temp = path + ".new";
    // Clears a file left by an interrupted run. There is normally none, so a failure is ignored.
    std::remove(temp.c_str());
    TNewFilesGuard made;  // a write that fails leaves no part-written file behind
    made.Add(temp);
    {
        // The inner block closes the new file before PutFileInPlace handles it by name.
        TDBaseFile out(temp, TDBaseFile::TMode::Create);
        out.WriteAt(0, file);
    }
    PutFileInPlace(temp, path, into);
    // Only now does the guard let go; an exception from PutFileInPlace still leaves the new file
    // to its cleanup.
    made.Keep();
}

}  // namespace korvex
