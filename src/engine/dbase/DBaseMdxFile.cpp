#include "engine/dbase/DBaseMdxFile.h"

#include "engine/EngineError.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseFile.h"

namespace korvex {

namespace {

// docs/formats/dbase.md "Production index".
constexpr size_t kMdxHeaderSize = 544;
constexpr size_t kMdxPage = 512;
constexpr size_t kMaxTags = 47;
constexpr size_t kTagHeaderSize = 24 + 220;
constexpr uint8_t kDescendingFlag = 0x08;

std::string CString(const std::string& bytes, size_t at, size_t max) {
    std::string s = bytes.substr(at, max);
    s.resize(std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::vector<TMdxTag> ReadMdxTags(const std::string& path) {
    TDBaseFile file(path, TDBaseFile::TMode::Read);
    const auto damaged = [&](const std::string& what) {
        return EDBEngineError(kErrCorruptIndex, "Index " + path + " is damaged: " + what);
    };
    std::string head(kMdxHeaderSize, '\0');
    if (file.ReadSome(0, head.data(), head.size()) != head.size()) throw damaged("the header is cut short");
    const size_t tagLength = static_cast<uint8_t>(head[26]);
    const size_t used = GetU16(head, 28);
    if (tagLength < 32 || used > kMaxTags) throw damaged("bad tag table");
    std::vector<TMdxTag> tags;
    const uint64_t size = file.Size();
    for (size_t i = 0; i < used; ++i) {
        std::string entry(tagLength, '\0');
        file.ReadAt(kMdxHeaderSize + i * tagLength, entry.data(), entry.size());
        const uint64_t page = GetU32(entry, 0);
        if (page == 0 || page * kMdxPage + kTagHeaderSize > size) throw damaged("tag " + std::to_string(i + 1) + " lies outside the file");
        std::string header(kTagHeaderSize, '\0');
        file.ReadAt(page * kMdxPage, header.data(), header.size());
        TMdxTag tag;
        tag.Name = CString(entry, 4, 11);
        tag.KeyType = entry[20] ? entry[20] : header[9];
        tag.Descending = (static_cast<uint8_t>(entry[15]) & kDescendingFlag) != 0;
        tag.Unique = header[23] != 0;
        tag.Expression = CString(header, 24, 220);
        if (tag.Name.empty() || tag.Expression.empty()) throw damaged("tag " + std::to_string(i + 1) + " has no name or expression");
        tags.push_back(tag);
    }
    return tags;
}

}  // namespace korvex
