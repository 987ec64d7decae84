#include "engine/dbase/DBaseCreate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseCodePage.h"
#include "engine/dbase/DBaseFile.h"
#include "engine/dbase/DBaseMemoFile.h"
#include "engine/dbase/DBaseTable.h"
#include "engine/dbase/DBaseFormat.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"
#include "foundation/NewFilesGuard.h"

namespace korvex {

namespace {

constexpr int kMaxNumberWidth = 20;  // dbase.md "Field types": N and F

[[noreturn]] void CannotStore(const TFieldDef& f, const std::string& why) {
    throw EDBEngineError(kErrInvalidRequest, "Field " + f.Name + " cannot be stored in a dBASE table: " + why);
}

// The dBASE type letter for an engine field without a native type.
char TypeForDataType(const TFieldDef& f) {
    switch (f.DataType) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftWideString: return 'C';
        case TFieldType::ftSmallint: case TFieldType::ftWord: case TFieldType::ftInteger:
        case TFieldType::ftLargeint: case TFieldType::ftFloat: case TFieldType::ftCurrency:
        case TFieldType::ftBCD: return 'N';
        case TFieldType::ftDate: return 'D';
        case TFieldType::ftBoolean: return 'L';
        case TFieldType::ftMemo: case TFieldType::ftFmtMemo: return 'M';
        case TFieldType::ftBlob: case TFieldType::ftTypedBinary: case TFieldType::ftGraphic: return 'B';
        case TFieldType::ftDBaseOle: case TFieldType::ftParadoxOle: return 'G';
        case TFieldType::ftAutoInc: return '+';
        case TFieldType::ftDateTime: return '@';
        default: CannotStore(f, "no dBASE type holds this kind");
    }
}

// Width and decimals of an N field made from an engine number kind.
void NumberSize(const TFieldDef& f, TDBaseFieldDesc& d) {
    switch (f.DataType) {
        case TFieldType::ftSmallint: case TFieldType::ftWord: d.Length = 6; return;
        case TFieldType::ftInteger: d.Length = 11; return;
        case TFieldType::ftLargeint: d.Length = 20; return;
        default: break;
    }
    d.Decimals = f.Size > 0 ? f.Size : (f.NativeType ? 0 : 4);
    d.Length = f.Precision > 0 ? f.Precision : kMaxNumberWidth;
    if (f.DataType == TFieldType::ftBCD && f.Precision > 0) d.Length = f.Precision + (f.Size > 0 ? 2 : 1);
    if (!f.NativeType) d.Length = std::max(d.Length, d.Decimals + 2);
}

int LevelFor(char type) {
    switch (type) {
        case 'C': case 'N': case 'D': case 'L': case 'M': return 3;
        case 'F': return 4;
        default: return 7;
    }
}

TDBaseFieldDesc DescFor(const TFieldDef& f) {
    TDBaseFieldDesc d;
    d.Name = f.Name;
    d.Type = f.NativeType ? static_cast<char>(std::toupper(static_cast<unsigned char>(f.NativeType)))
                          : TypeForDataType(f);
    switch (d.Type) {
        case 'C':
            d.Length = f.Size;
            if (d.Length < 1 || d.Length > 254) CannotStore(f, "text width must be 1 to 254");
            break;
        case 'N': case 'F':
            NumberSize(f, d);
            if (d.Length < 1 || d.Length > kMaxNumberWidth) CannotStore(f, "number width must be 1 to 20");
            if (d.Decimals > 0 && d.Decimals > d.Length - 2) CannotStore(f, "too many decimals for the width");
            break;
        case 'D': case '@': case 'O': d.Length = 8; break;
        case 'L': d.Length = 1; break;
        case 'M': case 'B': case 'G': d.Length = 10; break;
        case 'I': case '+': d.Length = 4; break;
        default: CannotStore(f, std::string("type ") + d.Type + " is not written by this program");
    }
    return d;
}

void CheckName(const TFieldDef& f, int level, const std::vector<TDBaseFieldDesc>& done) {
    const size_t max = level == 7 ? 31 : 10;
    if (f.Name.empty() || f.Name.size() > max)
        CannotStore(f, "a name must have 1 to " + std::to_string(max) + " characters");
    for (const auto& d : done) {
        std::string a = d.Name, b = f.Name;
        for (auto& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (a == b) CannotStore(f, "another field has the same name");
    }
}

}  // namespace

TDBaseHeader DBaseHeaderForFields(const std::vector<TFieldDef>& fields, const TCreateTableOptions& options) {
    if (fields.empty()) throw EDBEngineError(kErrInvalidRequest, "A dBASE table needs at least one field");
    if (options.Level != 0 && options.Level != 3 && options.Level != 4 && options.Level != 5 && options.Level != 7)
        throw EDBEngineError(kErrNotSupported, "dBASE level " + std::to_string(options.Level) + " is not written");
    int level = options.Level == 5 ? 4 : options.Level;
    std::vector<TDBaseFieldDesc> descs;
    for (const auto& f : fields) {
        const TDBaseFieldDesc d = DescFor(f);
        level = std::max(level, LevelFor(d.Type));
        descs.push_back(d);
    }
    if (options.Level != 0 && level > std::max(options.Level, 4) && options.Level != 7)
        throw EDBEngineError(kErrInvalidRequest, "dBASE level " + std::to_string(options.Level) +
                                                     " cannot hold every field; level " + std::to_string(level) + " can");
    std::vector<TDBaseFieldDesc> checked;
    for (size_t i = 0; i < fields.size(); ++i) {
        CheckName(fields[i], level, checked);
        checked.push_back(descs[i]);
    }
    TDBaseHeader h;
    h.Flavor = level == 7 ? TDBaseFlavor::DBase7 : level == 4 ? TDBaseFlavor::DBase4 : TDBaseFlavor::DBase3;
    h.Fields = std::move(checked);
    if (options.CodePage != 0) {
        h.LanguageId = LanguageIdForCodePage(options.CodePage);
        h.LanguageName = LanguageNameForCodePage(options.CodePage);
        if ((level == 7 && h.LanguageName.empty()) || (level != 7 && h.LanguageId == 0))
            throw EDBEngineError(kErrNotSupported, "Code page " + std::to_string(options.CodePage) +
                                                       " has no dBASE language driver");
    }
    StampToday(h);
    return h;
}

void CreateDBaseTable(const std::string& path, const std::vector<TFieldDef>& fields,
                      const std::vector<TIndexDef>& indexes, const TCreateTableOptions& options) {
    TDBaseHeader h = DBaseHeaderForFields(fields, options);
    const std::string bytes = BuildDBaseHeader(h) + '\x1A';
    if (FindFileNoCase(DirName(path), BaseName(path))) {
        if (!options.Replace) throw EDBEngineError(kErrTableOpen, "Cannot create " + path + ": the table already exists");
        DBaseTableFormat().Delete(path);
    }
    // A table without the indexes asked for is no success: nothing is left behind, and a kill
    // before the table is complete leaves no table.
    const auto whole = JournalNewTable(path);
    TNewFilesGuard made;
    if (h.HasMemoFields()) {
        // A memo file without its table is left over from a deleted table: replace it.
        const std::string memo = CompanionPath(path, ".dbt");
        std::remove(memo.c_str());
        made.Add(memo);
        TDBaseMemoFile::Create(memo, h.Flavor == TDBaseFlavor::DBase3 ? TMemoKind::Dbt3 : TMemoKind::Dbt4,
                               StemName(path));
    }
    made.Add(path);
    {
        TDBaseFile file(path, TDBaseFile::TMode::Create);
        file.WriteAt(0, bytes);
    }
    if (!indexes.empty()) {
        made.Add(CompanionPath(path, ".mdx"));
        TOpenOptions exclusive;
        exclusive.Exclusive = true;
        TDBaseTable table(path, exclusive);
        for (const auto& def : indexes) table.AddIndex(def);
    }
    made.Keep();
}

}  // namespace korvex
