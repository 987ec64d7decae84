#include "engine/MemTableFormat.h"

#include <map>

#include "engine/EngineError.h"
#include "engine/MemTableDriver.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

// Names compare without regard to case, like table files.
std::map<std::string, std::shared_ptr<TMemTableData>>& Store() {
    static std::map<std::string, std::shared_ptr<TMemTableData>> store;
    return store;
}

std::shared_ptr<TMemTableData>& Existing(const std::string& path) {
    const auto it = Store().find(UpperAscii(path));
    if (it == Store().end())
        throw EDBEngineError(kErrFileNotFound, "Table does not exist: " + path);
    return it->second;
}

void CheckNotOpen(const TMemTableData& data, const std::string& path) {
    if (data.OpenCount > 0) throw EDBEngineError(kErrTableOpen, "Table is in use: " + path);
}

TTableFormat MakeFormat() {
    TTableFormat format;
    format.TableType = "MEMORY";
    format.DefaultExtension = ".mem";
    format.Extensions = {".mem"};
    format.Open = [](const std::string& path, const TOpenOptions& options) {
        return std::make_unique<TMemTableDriver>(Existing(path), options);
    };
    format.Create = [](const std::string& path, const std::vector<TFieldDef>& fields,
                       const std::vector<TIndexDef>& indexes, const TCreateTableOptions& options) {
        auto data = TMemTableDriver::NewData(fields, indexes);
        const auto it = Store().find(UpperAscii(path));
        if (it != Store().end() && !options.Replace)
            throw EDBEngineError(kErrTableOpen, "Cannot create " + path + ": the table already exists");
        if (it != Store().end()) CheckNotOpen(*it->second, path);
        Store()[UpperAscii(path)] = std::move(data);
    };
    format.Delete = [](const std::string& path) {
        CheckNotOpen(*Existing(path), path);
        Store().erase(UpperAscii(path));
    };
    format.Rename = [](const std::string& path, const std::string& newPath) {
        auto data = Existing(path);
        CheckNotOpen(*data, path);
        if (Store().count(UpperAscii(newPath)))
            throw EDBEngineError(kErrInvalidRequest, "Table already exists: " + newPath);
        Store().erase(UpperAscii(path));
        Store()[UpperAscii(newPath)] = std::move(data);
    };
    format.Exists = [](const std::string& path) { return Store().count(UpperAscii(path)) > 0; };
    return format;
}

}  // namespace

const TTableFormat& MemTableFormat() {
    static const TTableFormat format = MakeFormat();
    return format;
}

}  // namespace korvex
