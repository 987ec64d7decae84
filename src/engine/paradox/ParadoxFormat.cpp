#include "engine/paradox/ParadoxFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/paradox/ParadoxBlobFile.h"
#include "engine/paradox/ParadoxCheck.h"
#include "engine/paradox/ParadoxCollation.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxNetControl.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "engine/paradox/ParadoxTable.h"
#include "engine/paradox/ParadoxValidity.h"
#include "foundation/FileOps.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"
#include "foundation/NewFilesGuard.h"
#include "foundation/OsError.h"

namespace korvex {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Files that belong to the table: same stem, a known companion extension.
bool IsCompanionExt(const std::string& ext) {
    const std::string e = Lower(ext);
    if (e == ".db" || e == ".mb" || e == ".px" || e == ".val" || e == ".tv" || e == ".fam") return true;
    return e.size() == 4 && (e[1] == 'x' || e[1] == 'y') && std::isalnum(static_cast<unsigned char>(e[2])) &&
           std::isalnum(static_cast<unsigned char>(e[3]));
}

std::vector<std::string> CompanionFiles(const std::string& path) {
    std::vector<std::string> files;
    std::error_code ec;
    const std::string dir = DirName(path);
    const std::string stem = Lower(StemName(path));
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (Lower(StemName(name)) == stem && IsCompanionExt(Extension(name)))
            files.push_back(dir.empty() ? name : dir + "/" + name);
    }
    return files;
}

// Throws unless no other program has the table open.
void CheckNotInUse(const std::string& dbPath) {
    TPxFile db(dbPath, TPxFile::TMode::ReadOnly);
    if (!db.TryLock(true)) db.Fail(kErrFileLocked, "table is in use by another program");
}

std::string ExistingTable(const std::string& path) {
    auto found = FindFileNoCase(DirName(path), BaseName(path));
    if (!found) throw EDBEngineError(kErrFileNotFound, path + ": table not found");
    return *found;
}

// A table under the new table's name is refused, or deleted when the create replaces it.
// Refuses a name a table has unless asked to replace it (the table is then deleted). Files of
// the name's kinds that belong to no table (a create that was killed) go, so that the new table
// does not take them for its own indexes or validity checks.
void ClearTheName(const std::string& path, bool replace) {
    if (FindFileNoCase(DirName(path), BaseName(path))) {
        if (!replace) throw EDBEngineError(kErrTableOpen, "Cannot create " + path + ": the table already exists");
        ParadoxTableFormat().Delete(path);
    }
    for (const auto& file : CompanionFiles(path)) {
        const std::string ext = Lower(Extension(file));
        if (ext != ".tv" && ext != ".fam" && std::remove(file.c_str()) != 0)
            throw EDBEngineError(kErrWriteFailed, file + ": cannot delete");
    }
}

int KeyFieldCount(const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes,
                  const std::string& path) {
    int keys = 0;
    for (const auto& ix : indexes) {
        if (!ix.Options.Contains(TIndexOption::ixPrimary) && !ix.Name.empty()) continue;  // added after
        std::vector<std::string> names;
        for (size_t start = 0; start <= ix.Fields.size();) {
            const size_t semi = std::min(ix.Fields.find(';', start), ix.Fields.size());
            names.push_back(ix.Fields.substr(start, semi - start));
            start = semi + 1;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (i >= fields.size() || Lower(fields[i].Name) != Lower(names[i]))
                throw EDBEngineError(kErrInvalidRequest, path + ": the key fields must be the first fields, in order");
        }
        keys = static_cast<int>(names.size());
    }
    return keys;
}

// A new table in another sort order than "ascii": one we can keep.
void SetSortOrder(TPxHeaderSpec& spec, const std::string& name, const std::string& path) {
    const TPxCollation* order = TPxCollation::Find(name, -1);
    if (!order) throw EDBEngineError(kErrNotSupported, path + ": the sort order '" + name + "' is not one this version can keep");
    spec.SortOrder = order->Name();
    spec.SortOrderCode = static_cast<uint8_t>(order->Code());
}

int BlockSizeKb(int requested, int recordSize, const std::string& path) {
    if (requested > 0) {
        const int kb = requested >= 1024 ? requested / 1024 : requested;
        if (kb != 1 && kb != 2 && kb != 4 && kb != 8 && kb != 16 && kb != 32)
            throw EDBEngineError(kErrInvalidRequest, path + ": unsupported block size");
        if (kb * 1024 - static_cast<int>(kPxBlockHead) < recordSize) throw EDBEngineError(kErrValueOutOfRange, path + ": record too large for the block size");
        return kb;
    }
    for (int kb : {2, 4, 8, 16, 32})
        if (kb * 1024 - static_cast<int>(kPxBlockHead) >= recordSize) return kb;
    throw EDBEngineError(kErrValueOutOfRange, path + ": record too large");
}

bool IsSecondary(const TIndexDef& ix) { return !ix.Options.Contains(TIndexOption::ixPrimary) && !ix.Name.empty(); }

// Secondary indexes of a new table are added to it once it exists; when one cannot be, the
// table goes again, so a create either makes everything asked for or nothing.
void AddSecondaryIndexes(const std::string& path, const std::vector<TIndexDef>& indexes, const std::string& password) {
    if (std::none_of(indexes.begin(), indexes.end(), IsSecondary)) return;
    try {
        TOpenOptions options;
        options.Exclusive = true;
        if (!password.empty()) options.Passwords = {password};
        TParadoxTable table(path, options);
        for (const auto& ix : indexes)
            if (IsSecondary(ix)) table.AddIndex(ix);
    } catch (...) {
        ParadoxTableFormat().Delete(path);
        throw;
    }
}

void CreateTable(const std::string& path, const std::vector<TFieldDef>& fields,
                 const std::vector<TIndexDef>& indexes, const TCreateTableOptions& options) {
    if (fields.empty() || fields.size() > 255) throw EDBEngineError(kErrInvalidRequest, path + ": bad field count");
    TPxHeaderSpec spec;
    spec.Level = 3;
    int recordSize = 0;
    bool blobs = false;
    for (const auto& def : fields) {
        spec.Fields.push_back(PxFieldFromDef(def));
        spec.Level = std::max(spec.Level, PxMinLevel(spec.Fields.back().Code));
        recordSize += spec.Fields.back().Bytes;
        blobs = blobs || IsPxBlobCode(spec.Fields.back().Code);
    }
    if (options.Level > 0) {
        if (options.Level < spec.Level || (options.Level != 3 && options.Level != 4 && options.Level != 5 && options.Level != 7))
            throw EDBEngineError(kErrInvalidRequest, path + ": table level " + std::to_string(options.Level) + " cannot hold these fields");
        spec.Level = options.Level;
    }
    // Required flags live in a validity file, whose form we know from level 4 on: a table
    // with required fields is created at level 4 at least unless a level is asked for.
    std::vector<int> required;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Required) required.push_back(static_cast<int>(i));
    if (!required.empty() && options.Level == 0) spec.Level = std::max(spec.Level, 4);
    // Unique secondary indexes exist from level 7 on: such a table is created at level 7 unless
    // a level is asked for (a lower one is then refused by the index).
    const auto unique = [](const TIndexDef& ix) { return IsSecondary(ix) && ix.Options.Contains(TIndexOption::ixUnique); };
    if (options.Level == 0 && std::any_of(indexes.begin(), indexes.end(), unique)) spec.Level = 7;
    spec.KeyFields = KeyFieldCount(fields, indexes, path);
    if (spec.KeyFields == 0 && std::any_of(indexes.begin(), indexes.end(), IsSecondary))
        throw EDBEngineError(kErrInvalidRequest, path + ": secondary indexes need a primary key");
    spec.FileType = spec.KeyFields > 0 ? kPxKeyedDb : kPxUnkeyedDb;
    spec.BlockSizeKb = BlockSizeKb(options.BlockSize, recordSize, path);
    spec.CodePage = options.CodePage > 0 ? options.CodePage : 1252;
    if (!options.SortOrder.empty()) SetSortOrder(spec, options.SortOrder, path);
    spec.TableName = BaseName(path);
    TPxHeader header = BuildPxHeader(spec);
    const uint32_t key = PxPasswordKey(options.Password);
    header.SetEncryptionKey(key);

    ClearTheName(path, options.Replace);
    const auto whole = JournalNewTable(path);  // a kill before the table is complete leaves none
    TNewFilesGuard made;
    const auto companion = [&](const char* ext) {
        made.Add(CompanionPath(path, ext));
        return CompanionPath(path, ext);
    };
    if (blobs) TPxBlobFile::CreateEmpty(companion(".mb"), key);
    if (spec.KeyFields > 0) WritePxPrimaryIndex(companion(".px"), header, {});
    if (!required.empty() && spec.Level >= 4) WritePxRequiredValidity(companion(".val"), header, required);
    // The table file last, through a rename, so a table never exists without its companions.
    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    made.Add(temp);
    {
        TPxFile db(temp, TPxFile::TMode::Create);
        db.WriteAt(0, header.Raw.data(), header.Raw.size());
        db.Sync();
    }
    try {
        RenameFile(temp, path);
    } catch (const EOsError& e) {
        throw EDBEngineError(kErrWriteFailed, path + ": cannot create the table file: " + e.what());
    }
    made.Keep();
    AddSecondaryIndexes(path, indexes, options.Password);
}

void DeleteTable(const std::string& path) {
    const std::string db = ExistingTable(path);
    CheckNotInUse(db);
    for (const auto& file : CompanionFiles(db)) {
        if (std::remove(file.c_str()) != 0) throw EDBEngineError(kErrWriteFailed, file + ": cannot delete");
    }
}

// A table as a link names it ("ORDERS.DB", "P:\DATA\orders"): its file name in a folder.
std::string LinkedFileName(const std::string& linkName) {
    std::string name = linkName.substr(linkName.find_last_of("\\/:") + 1);
    if (Extension(name).empty()) name += ".db";
    return name;
}

// The links of a table's validity file; none when it has none or the file does not read
// (such a file names no one we could keep right either way).
std::vector<TRintDesc> LinksOf(const std::string& db) {
    const auto valPath = FindPxValidityFile(db);
    if (!valPath) return {};
    try {
        return ReadPxValidity(*valPath).Links;
    } catch (const EDBEngineError&) {
        return {};
    }
}

// The link partner of a table names it in its own validity file, which other programs
// follow. Renaming a table that a partner in its folder names (itself included) would leave
// that file naming a table that is gone, so it is refused.
void CheckNoPartnerNamesIt(const std::string& db) {
    const auto namesIt = [&](const TRintDesc& b) { return Lower(LinkedFileName(b.OtherTable)) == Lower(BaseName(db)); };
    for (const auto& link : LinksOf(db)) {
        const auto partnerDb = FindFileNoCase(DirName(db), LinkedFileName(link.OtherTable));
        if (!partnerDb) continue;
        const auto back = LinksOf(*partnerDb);
        if (std::none_of(back.begin(), back.end(), namesIt)) continue;
        throw EDBEngineError(kErrNotSupported, db + ": cannot rename a table linked by referential integrity: link '" +
                                                   link.Name + "' joins it with " + BaseName(*partnerDb) +
                                                   ", whose validity file names it; remove the link first");
    }
}

void RenameTable(const std::string& path, const std::string& newPath) {
    const std::string db = ExistingTable(path);
    if (FindFileNoCase(DirName(newPath), BaseName(newPath)))
        throw EDBEngineError(kErrInvalidRequest, newPath + ": a table of that name exists");
    CheckNotInUse(db);
    CheckNoPartnerNamesIt(db);
    const std::string newDir = DirName(newPath);
    const std::string newStem = StemName(newPath);
    for (const auto& file : CompanionFiles(db)) {
        // The table file takes the new name as given; companions keep their extensions.
        const std::string target = file == db ? newPath : (newDir.empty() ? "" : newDir + "/") + newStem + Extension(file);
        if (std::rename(file.c_str(), target.c_str()) != 0)
            throw EDBEngineError(kErrWriteFailed, file + ": cannot rename to " + target);
    }
}

}  // namespace

void ReplacePxTable(const std::string& path, const std::string& newPath) {
    const std::string db = ExistingTable(path), newDb = ExistingTable(newPath);
    ReplaceTableFiles(db, CompanionFiles(db), newDb, CompanionFiles(newDb));
}

TTableFormat ParadoxTableFormat() {
    TTableFormat format;
    format.TableType = "PARADOX";
    format.DefaultExtension = ".db";
    format.Extensions = {".db"};
    format.Open = [](const std::string& path, const TOpenOptions& options) -> std::unique_ptr<TTableDriver> {
        // Sessions open tables here; a table just created gets its indexes without this.
        CheckPxNetControl(path, options.NetFileDir);
        return std::make_unique<TParadoxTable>(path, options);
    };
    format.Create = CreateTable;
    format.Delete = DeleteTable;
    format.Rename = RenameTable;
    format.Check = CheckParadoxTable;
    format.CheckNetControl = CheckPxNetControl;
    format.CheckRename = [](const std::string& path) { CheckNoPartnerNamesIt(ExistingTable(path)); };
    return format;
}

}  // namespace korvex
