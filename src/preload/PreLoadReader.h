// TPreLoadObject and TPreLoadReader: a Pre-Load File (.plf) opened for reading, its header
// and directory held in memory (docs/formats/preload.md). Item contents are read through
// GetItemStream, which hands out a decompression stream the caller owns. A reader never
// writes. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preload/OwnDecompressor.h"
#include "preload/PreLoadLayout.h"

namespace korvex {

class TPlfFile;

// One item of the directory: the name as known in memory (a writer keeps the full name until
// the file is opened again) and its entry.
struct TPlfItem {
    std::string Name;
    TPlfEntry Entry;
};

class TPreLoadObject {
public:
    virtual ~TPreLoadObject();
    TPreLoadObject(const TPreLoadObject&) = delete;
    TPreLoadObject& operator=(const TPreLoadObject&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Requires: 0 <= i < Count().
    const std::string& Names(int i) const { return m_items.at(static_cast<size_t>(i)).Name; }
    int IndexOf(const std::string& name) const;
    int64_t ItemSize(int i) const;
    int32_t ItemDate(int i) const;  // engine days, 0 when the stored date is no date
    const std::string& FileName() const { return m_fileName; }

    // The item's content as a stream; nullptr when the entry points outside the data area
    // (the Pre-Load dialogs show their own message then).
    std::unique_ptr<TOwnDecompressor> GetItemStream(int i) const;

protected:
    TPreLoadObject() = default;
    void OpenExisting(const std::string& fileName, bool writable);
    void ReadDirectory();

    std::string m_fileName;
    std::shared_ptr<TPlfFile> m_file;
    int64_t m_dataEnd = kPlfHeaderSize;
    int32_t m_dirReserved = 0;
    std::vector<TPlfItem> m_items;
};

class TPreLoadReader : public TPreLoadObject {
public:
    // Throws Exception with kPlfWrongVersionText, EPreLoadDamaged, or the file error.
    explicit TPreLoadReader(const std::string& fileName);

protected:
    TPreLoadReader() = default;
};

}  // namespace korvex
