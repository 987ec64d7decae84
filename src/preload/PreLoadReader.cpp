#include "preload/PreLoadReader.h"

#include <filesystem>

#include "preload/PlfFile.h"
#include "preload/PlfItemName.h"

namespace korvex {

TPreLoadObject::~TPreLoadObject() = default;

void TPreLoadObject::OpenExisting(const std::string& fileName, bool writable) {
    m_fileName = std::filesystem::absolute(fileName).lexically_normal().string();
    m_file = std::make_shared<TPlfFile>(
        m_fileName, writable ? TPlfFile::Mode::ReadWrite : TPlfFile::Mode::Read);
    ReadDirectory();
}

// docs/formats/preload.md: header at 0, directory at the offset the header gives, entries
// up to the end of the file. Every count and offset is checked against the file's size.
void TPreLoadObject::ReadDirectory() {
    const int64_t fileSize = m_file->Size();
    uint8_t header[kPlfHeaderSize];
    if (!m_file->ReadAt(0, header, sizeof header)) throw EPreLoadDamaged();
    if (GetInt32(header + 8) != kPlfVersion) throw Exception(kPlfWrongVersionText);
    const int64_t dirOffset = GetInt32(header + 12);
    if (dirOffset < kPlfHeaderSize || dirOffset + kPlfDirHeaderSize > fileSize)
        throw EPreLoadDamaged();
    uint8_t dirHeader[kPlfDirHeaderSize];
    if (!m_file->ReadAt(dirOffset, dirHeader, sizeof dirHeader)) throw EPreLoadDamaged();
    m_dataEnd = dirOffset;
    m_dirReserved = GetInt32(dirHeader + 16);
    const int64_t count = GetInt32(dirHeader + 12);
    int64_t pos = dirOffset + kPlfDirHeaderSize;
    // Each entry takes at least 44 bytes; a larger count cannot be in the file.
    if (count < 0 || count > (fileSize - pos) / (4 + kPlfEntrySize)) throw EPreLoadDamaged();
    m_items.clear();
    m_items.reserve(static_cast<size_t>(count));
    std::vector<uint8_t> entry;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t lengthWord[4];
        if (!m_file->ReadAt(pos, lengthWord, 4)) throw EPreLoadDamaged();
        const int32_t length = GetInt32(lengthWord);
        if (length < kPlfEntrySize || length > kPlfMaxEntrySize) throw EPreLoadDamaged();
        entry.resize(static_cast<size_t>(length));
        if (!m_file->ReadAt(pos + 4, entry.data(), entry.size())) throw EPreLoadDamaged();
        pos += 4 + length;
        TPlfItem item{"", TPlfEntry::Decode(entry.data())};
        item.Name = item.Entry.StoredName;
        m_items.push_back(std::move(item));
    }
}

int TPreLoadObject::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameItemName(m_items[i].Name, name)) return static_cast<int>(i);
    return -1;
}

int64_t TPreLoadObject::ItemSize(int i) const {
    return m_items.at(static_cast<size_t>(i)).Entry.UncompressedLength;
}

int32_t TPreLoadObject::ItemDate(int i) const {
    return UnpackPlfDate(m_items.at(static_cast<size_t>(i)).Entry.Date);
}

std::unique_ptr<TOwnDecompressor> TPreLoadObject::GetItemStream(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    const TPlfEntry& e = m_items[static_cast<size_t>(i)].Entry;
    const int64_t offset = e.DataOffset;
    const int64_t stored = e.StoredLength;
    if (offset < kPlfHeaderSize || stored < 0 || e.UncompressedLength < 0 ||
        offset + stored > m_dataEnd)
        return nullptr;
    return std::make_unique<TOwnDecompressor>(m_file, offset, stored, e.UncompressedLength);
}

TPreLoadReader::TPreLoadReader(const std::string& fileName) { OpenExisting(fileName, false); }

}  // namespace korvex
