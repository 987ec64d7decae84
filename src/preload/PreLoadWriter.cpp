#include "preload/PreLoadWriter.h"

#include <filesystem>
#include <limits>

#include "preload/PlfDeflate.h"
#include "preload/PlfFile.h"
#include "preload/PlfItemName.h"

namespace korvex {

namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

void CheckFits(int64_t value) {
    if (value > kMaxOffset) throw Exception("The Pre-Load File would grow beyond 2 GB.");
}

}  // namespace

TPreLoadWriter::TPreLoadWriter(const std::string& fileName) {
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec)) OpenExisting(fileName, true);
    else CreateNew(fileName);
}

TPreLoadWriter::~TPreLoadWriter() {
    if (m_clean || !m_file) return;
    try {
        Flush();
    } catch (const std::exception&) {
        // A destructor cannot report; callers that care call Flush themselves.
    }
}

// A fresh file: header (directory at 20) and an empty directory, 40 bytes in all.
void TPreLoadWriter::CreateNew(const std::string& fileName) {
    m_fileName = std::filesystem::absolute(fileName).lexically_normal().string();
    m_file = std::make_shared<TPlfFile>(m_fileName, TPlfFile::Mode::Create);
    m_dataEnd = kPlfHeaderSize;
    m_dirReserved = 0;
    m_items.clear();
    uint8_t bytes[kPlfHeaderSize + kPlfDirHeaderSize] = {};
    std::copy(std::begin(kPlfMagic), std::end(kPlfMagic), bytes);
    PutInt32(bytes + 8, kPlfVersion);
    PutInt32(bytes + 12, kPlfHeaderSize);
    std::copy(std::begin(kPlfDirMagic), std::end(kPlfDirMagic), bytes + kPlfHeaderSize);
    m_file->WriteAt(0, bytes, sizeof bytes);
    m_clean = true;
}

void TPreLoadWriter::AddItem(const std::string& name, std::string_view content, int32_t dateDays) {
    AddItem(name, StringSource(content), dateDays);
}

void TPreLoadWriter::AddItem(const std::string& name, const TPlfSource& source, int32_t dateDays) {
    // Lengths are 32-bit in the directory: a longer content is refused while it is read.
    const TPlfSource limited = [&, total = int64_t{0}](char* buffer, size_t count) mutable {
        const size_t got = source(buffer, count);
        total += static_cast<int64_t>(got);
        if (total > kMaxOffset) throw Exception("An item of the Pre-Load File cannot exceed 2 GB.");
        return got;
    };
    const int i = IndexOf(name);
    if (i >= 0) ReplaceItem(i, limited, dateDays);
    else AppendItem(name, limited, dateDays);
}

TPlfEntry TPreLoadWriter::NewEntry(const std::string& name, int32_t dateDays) const {
    TPlfEntry e;
    e.DataOffset = static_cast<int32_t>(m_dataEnd);
    e.StoredName = CutItemName(name);
    e.Date = PackPlfDate(dateDays);
    return e;
}

// Blocks start at multiples of 4: the slack pads the stored bytes up to the next one.
void TPreLoadWriter::FinishBlock(TPlfEntry& entry, int64_t end) {
    const int64_t slack = (4 - end % 4) % 4;
    CheckFits(end + slack);
    entry.StoredLength = static_cast<int32_t>(end - entry.DataOffset);
    entry.Slack = static_cast<int32_t>(slack);
    m_dataEnd = end + slack;
}

void TPreLoadWriter::AppendItem(const std::string& name, const TPlfSource& source,
                                int32_t dateDays) {
    m_clean = false;
    TPlfEntry e = NewEntry(name, dateDays);
    int64_t pos = m_dataEnd;
    const int64_t length = DeflateBest(source, [&](const char* data, size_t size) {
        CheckFits(pos + static_cast<int64_t>(size));
        m_file->WriteAt(pos, data, size);
        pos += static_cast<int64_t>(size);
    });
    e.UncompressedLength = static_cast<int32_t>(length);
    FinishBlock(e, pos);
    m_items.push_back({name, e});
}

void TPreLoadWriter::AppendStored(const std::string& name, const std::string& stored,
                                  int64_t contentLength, int32_t dateDays) {
    m_clean = false;
    TPlfEntry e = NewEntry(name, dateDays);
    CheckFits(m_dataEnd + static_cast<int64_t>(stored.size()));
    m_file->WriteAt(m_dataEnd, stored.data(), stored.size());
    e.UncompressedLength = static_cast<int32_t>(contentLength);
    FinishBlock(e, m_dataEnd + static_cast<int64_t>(stored.size()));
    m_items.push_back({name, e});
}

// In place when the new stored bytes fit the old block (stored bytes and slack), else the
// item moves to the end of the data area and of the directory. A block that does not lie
// inside the data area is never written to: such an item moves too.
void TPreLoadWriter::ReplaceItem(int i, const TPlfSource& source, int32_t dateDays) {
    std::string stored;
    const int64_t length =
        DeflateBest(source, [&](const char* data, size_t size) { stored.append(data, size); });
    TPlfItem& item = m_items[static_cast<size_t>(i)];
    TPlfEntry& e = item.Entry;
    const int64_t room = static_cast<int64_t>(e.StoredLength) + e.Slack;
    const bool blockSound = e.DataOffset >= kPlfHeaderSize && e.StoredLength >= 0 &&
                            e.Slack >= 0 && e.DataOffset + room <= m_dataEnd;
    if (!blockSound || static_cast<int64_t>(stored.size()) > room) {
        const std::string name = item.Name;
        m_items.erase(m_items.begin() + i);
        AppendStored(name, stored, length, dateDays);
        return;
    }
    e.Slack = static_cast<int32_t>(room - static_cast<int64_t>(stored.size()));
    e.StoredLength = static_cast<int32_t>(stored.size());
    e.UncompressedLength = static_cast<int32_t>(length);
    e.Date = PackPlfDate(dateDays);
    m_file->WriteAt(e.DataOffset, stored.data(), stored.size());
    const std::string zeros(static_cast<size_t>(e.Slack), '\0');
    m_file->WriteAt(e.DataOffset + e.StoredLength, zeros.data(), zeros.size());
    m_clean = false;
}

void TPreLoadWriter::Flush() {
    uint8_t header[kPlfHeaderSize] = {};
    m_file->ReadAt(0, header, sizeof header);  // magic and reserved bytes are kept as found
    PutInt32(header + 8, kPlfVersion);
    PutInt32(header + 12, static_cast<int32_t>(m_dataEnd));
    m_file->WriteAt(0, header, sizeof header);

    std::vector<uint8_t> dir(kPlfDirHeaderSize + m_items.size() * (4 + kPlfEntrySize));
    std::copy(std::begin(kPlfDirMagic), std::end(kPlfDirMagic), dir.begin());
    PutInt32(&dir[8], static_cast<int32_t>(m_items.size() * (4 + kPlfEntrySize)));
    PutInt32(&dir[12], static_cast<int32_t>(m_items.size()));
    PutInt32(&dir[16], m_dirReserved);
    size_t pos = kPlfDirHeaderSize;
    for (const TPlfItem& item : m_items) {
        PutInt32(&dir[pos], kPlfEntrySize);
        const auto bytes = item.Entry.Encode();
        std::copy(bytes.begin(), bytes.end(), dir.begin() + static_cast<long>(pos) + 4);
        pos += 4 + kPlfEntrySize;
    }
    m_file->WriteAt(m_dataEnd, dir.data(), dir.size());
    m_file->Truncate(m_dataEnd + static_cast<int64_t>(dir.size()));
    m_clean = true;
}

}  // namespace korvex
