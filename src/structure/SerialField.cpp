#include "structure/SerialField.h"

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

// The serial counter is the Paradox header's; a path of another format finds its own driver,
// which refuses.
const TTableFormat& FormatOf(const std::string& path) {
    const TTableFormat* format = FindTableFormat(Extension(path));
    return format ? *format : *FindTableFormat("PARADOX");
}

}  // namespace

int32_t ReadLastSerial(const std::string& path) {
    try {
        TOpenOptions options;
        options.ReadOnly = true;
        return static_cast<int32_t>(FormatOf(path).Open(path, options)->LastAutoInc());
    } catch (const Exception&) {
        return -1;
    }
}

int32_t ReadLastSerial(TTable& table) {
    try {
        return static_cast<int32_t>(table.LastAutoInc());
    } catch (const Exception&) {
        return -1;
    }
}

void WriteLastSerial(const std::string& path, int32_t value) {
    try {
        TOpenOptions options;
        options.Exclusive = true;
        const auto driver = FormatOf(path).Open(path, options);
        driver->SetLastAutoInc(value);
        driver->Flush();
    } catch (const Exception& e) {
        throw Exception("Cannot write to file " + path + "\r\n\r\n" + e.what());
    }
}

}  // namespace korvex
