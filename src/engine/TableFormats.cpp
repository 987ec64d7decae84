#include "engine/TableFormat.h"

#include "engine/MemTableFormat.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

std::vector<TTableFormat> BuiltInFormats() {
    std::vector<TTableFormat> formats;
    // Name lookup tries the file formats in this order: Paradox first, then dBASE.
    formats.push_back(ParadoxTableFormat());
    formats.push_back(DBaseTableFormat());
    formats.push_back(MemTableFormat());  // last: never found by a file on disk
    return formats;
}

}  // namespace

const std::vector<TTableFormat>& TableFormats() {
    static const std::vector<TTableFormat> formats = BuiltInFormats();
    return formats;
}

const TTableFormat* FindTableFormat(const std::string& tableTypeOrExtension) {
    const std::string wanted = UpperAscii(tableTypeOrExtension);
    const std::string dotted = wanted.starts_with('.') ? wanted : "." + wanted;
    for (const TTableFormat& format : TableFormats()) {
        if (UpperAscii(format.TableType) == wanted) return &format;
        for (const std::string& ext : format.Extensions)
            if (UpperAscii(ext) == dotted) return &format;
    }
    return nullptr;
}

}  // namespace korvex
