// TPreLoadWriter: a Pre-Load File opened for adding and replacing items. Items are
// compressed straight into the data area; header and directory are written by Flush, which
// the destructor calls when the file on disk no longer matches the directory in memory
// (a failure there is swallowed: call Flush to see it). Not thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "preload/PlfDeflate.h"
#include "preload/PreLoadReader.h"

namespace korvex {

class TPreLoadWriter : public TPreLoadReader {
public:
    // Opens an existing file, or creates a new empty one when it is missing.
    explicit TPreLoadWriter(const std::string& fileName);
    ~TPreLoadWriter() override;

    // Adds the item, or replaces the first item of that name. `dateDays` 0 means today.
    // The source is read in pieces until it answers 0.
    void AddItem(const std::string& name, const TPlfSource& source, int32_t dateDays = 0);
    void AddItem(const std::string& name, std::string_view content, int32_t dateDays = 0);
    void Flush();
    bool Clean() const { return m_clean; }

private:
    void CreateNew(const std::string& fileName);
    void AppendItem(const std::string& name, const TPlfSource& source, int32_t dateDays);
    void AppendStored(const std::string& name, const std::string& stored, int64_t contentLength,
                      int32_t dateDays);
    void ReplaceItem(int i, const TPlfSource& source, int32_t dateDays);
    TPlfEntry NewEntry(const std::string& name, int32_t dateDays) const;
    void FinishBlock(TPlfEntry& entry, int64_t end);

    bool m_clean = true;
};

}  // namespace korvex
