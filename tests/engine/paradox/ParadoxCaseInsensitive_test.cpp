// Case-insensitive secondary indexes (0x01 in the index marks of the X header): their Alpha
// fields compared in the upper case of the index's sort order, the table's key after them as
// it is; AREACODES' "ste" kept right by our writes, and the indexes we add with that mark.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/Field.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxCaseFold.h"
#include "engine/paradox/ParadoxCollation.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxKeyOrder.h"

namespace korvex::test {
namespace {

// Compares two Alpha(16) values as a case-insensitive index of the sort order does in a table
// of the code page: negative, zero or positive as -1, 0, 1.
int CompareFolded(const char* order, int codePage, std::string a, std::string b) {
    const TPxCollation* collation = TPxCollation::Find(order, -1);
    const uint8_t* upper = collation ? PxUpperCaseTable(*collation, codePage) : nullptr;
    if (!upper) {
        ADD_FAILURE() << order << " " << codePage << ": no upper case";
        return 2;
    }
    std::vector<TPxField> fields(1);
    fields[0].Code = kPxAlpha;
    fields[0].Bytes = 16;
    a.resize(16, '\0');
    b.resize(16, '\0');
    const int r = TPxKeyOrder(fields, 1, collation, upper, 1).Compare(a, b);
    return (r > 0) - (r < 0);
}

// Expected results worked out by hand from the code pages and the drivers' tables.
const struct {
    const char* Order;
    int CodePage;  // of the table; 0: none named
    const char* A;
    const char* B;
    int Expected;
    const char* Why;
} kFolded[] = {
    // DBWINUS0: the bytes of the Windows 1252 upper case.
    {"DBWINUS0", 1252, "abc", "ABC", 0, "case does not count"},
    {"DBWINUS0", 1252, "Abc", "aBD", -1, "the letters decide"},
    {"DBWINUS0", 1252, "apfel", "Zebra", -1, "A before Z whatever the case (bytes put Z first)"},
    {"DBWINUS0", 1252, "a", "[", -1, "A (0x41) before [ (0x5B), though a (0x61) is after it"},
    {"DBWINUS0", 1252, "\xE9t\xE9", "\xC9T\xC9", 0, "e acute is the small E acute"},
    {"DBWINUS0", 1252, "\xE9", "f", 1, "E acute (0xC9) after F"},
    {"DBWINUS0", 1252, "\xFF", "\x9F", 0, "y diaeresis has its capital at 0x9F"},
    {"DBWINUS0", 1252, "\xDF", "SS", 1, "sharp s has no capital of one byte and stays"},
    {"DBWINUS0", 1252, "ab", "AB ", -1, "a trailing blank counts"},
    {"DBWINUS0", 0, "\xE9", "\xC9", 0, "no code page named: the sort order's own, 1252"},
    // ascii: the table's DOS code page, 437 when it names none.
    {"ascii", 0, "\x84", "\x8E", 0, "a umlaut (0x84) is the small A umlaut (0x8E) in 437"},
    {"ascii", 437, "\x82", "\x90", 0, "e acute (0x82) and E acute (0x90)"},
    {"ascii", 437, "\x82", "E", 1, "E acute stays apart from E"},
    {"ascii", 850, "\x84", "\x8E", 0, "a umlaut in 850 too"},
    {"ascii", 852, "\xA5", "\xA4", 0, "a ogonek (0xA5) is the small A ogonek (0xA4) in 852"},
    {"ascii", 866, "\xA0", "\x80", 0, "Cyrillic a (0xA0) and A (0x80) in 866"},
    // ANSIINTL: the driver's own upper case, which drops the accents of some small letters.
    {"ANSIINTL", 1252, "abc", "ABC", 0, "case does not count"},
    {"ANSIINTL", 1252, "\xE9t\xE9", "ETE", 0, "e acute folds to plain E"},
    {"ANSIINTL", 1252, "\xE9", "\xC9", -1, "so e acute is an E, before E acute"},
    {"ANSIINTL", 1252, "\xE4", "\xC4", 0, "a umlaut folds to A umlaut"},
    {"ANSIINTL", 1252, "\xE4pfel", "APFEL", -1, "A umlaut sorts as AE, before AP"},
    {"ANSIINTL", 1252, "\xFF", "Y", 0, "y diaeresis folds to Y"},
    {"ANSIINTL", 1252, "stra\xDF" "e", "STRASSE", 1, "sharp s stays, after SS"},
    {"ANSIINTL", 1252, "a9", "B1", -1, "letters by their base letter"},
    // ANSII850: its upper case keeps the accents.
    {"ANSII850", 1252, "\xE9", "\xC9", 0, "e acute folds to E acute"},
    {"ANSII850", 1252, "\xC9", "E", 1, "E acute after E"},
    {"ANSII850", 1252, "\xE5" "b", "\xC5" "B", 0, "a ring folds to A ring"},
    // intl (DOS 437): the driver's table drops the accents of some small letters.
    {"intl", 437, "abc", "ABC", 0, "case does not count"},
    {"intl", 437, "\x82t\x82", "ETE", 0, "e acute (0x82) folds to E"},
    {"intl", 437, "\x84", "\x8E", 0, "a umlaut folds to A umlaut"},
    {"intl", 437, "\xA4", "\xA5", 0, "n tilde folds to N tilde"},
};

TEST(PxCaseFold, ComparesInTheSortOrdersUpperCase) {
    for (const auto& c : kFolded) {
        EXPECT_EQ(CompareFolded(c.Order, c.CodePage, c.A, c.B), c.Expected) << c.Order << ": " << c.Why;
        EXPECT_EQ(CompareFolded(c.Order, c.CodePage, c.B, c.A), -c.Expected) << c.Order << ": " << c.Why;
    }
}

// An index entry: the index's Alpha(4) field, then the table's Alpha(4) key, which orders
// the values equal in upper case and is never folded.
TEST(PxCaseFold, TheKeyAfterTheIndexFieldsKeepsItsCase) {
    std::vector<TPxField> fields(2);
    for (auto& f : fields) {
        f.Code = kPxAlpha;
        f.Bytes = 4;
    }
    const TPxCollation& bytes = *TPxCollation::Find("DBWINUS0", 76);
    const TPxKeyOrder entry(fields, 2, &bytes, PxUpperCaseTable(bytes, 1252), 1);
    auto e = [](const char* field, const char* key) { return std::string(field, 4) + std::string(key, 4); };
    EXPECT_GT(entry.Compare(e("ab\0\0", "x\0\0\0"), e("AB\0\0", "X\0\0\0")), 0);  // x (0x78) after X
    EXPECT_LT(entry.Compare(e("ab\0\0", "X\0\0\0"), e("AB\0\0", "x\0\0\0")), 0);
    EXPECT_LT(entry.Compare(e("ab\0\0", "z\0\0\0"), e("AC\0\0", "A\0\0\0")), 0);  // the field first
    EXPECT_FALSE(entry.Bytewise());
    EXPECT_TRUE(TPxKeyOrder(fields, 2, &bytes).Bytewise());
}

TEST(PxCaseFold, UpperCaseTables) {
    const TPxCollation& ascii = TPxCollation::Ascii();
    EXPECT_EQ(PxUpperCaseTable(ascii, 865), nullptr);  // a DOS code page we do not know
    const struct {
        const char* Order;
        int CodePage;
        bool AgreesOnAscii;  // no other byte folds to an ASCII letter (the drivers fold y diaeresis to Y)
    } cases[] = {
        {"DBWINUS0", 1252, true}, {"ascii", 0, true},     {"ascii", 866, true},
        {"ANSIINTL", 1252, false}, {"ANSII850", 1252, false}, {"intl", 437, false},
    };
    for (const auto& c : cases) {
        const uint8_t* upper = PxUpperCaseTable(*TPxCollation::Find(c.Order, -1), c.CodePage);
        ASSERT_NE(upper, nullptr) << c.Order;
        EXPECT_EQ(PxUpperCaseAgreesOnAscii(upper), c.AgreesOnAscii) << c.Order << " " << c.CodePage;
        for (int b = 1; b < 256; ++b) ASSERT_NE(upper[b], 0) << c.Order << ": only NUL folds to NUL";
    }
}

// --- AREACODES: DBWINUS0, code page 1252, key AC Alpha(5); "ste" over State, 0x01 ---

// "field0 field1" of each record in the current order, from position `from` on.
std::vector<std::string> Pairs(TTableDriver& table, int64_t from, int64_t count) {
    std::vector<std::string> out;
    TRecord r;
    for (int64_t pos = from; pos < from + count && pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        out.push_back(r[0].AsBytes() + " " + r[1].AsBytes());
    }
    return out;
}

const TIndexDef* FindDef(const std::vector<TIndexDef>& defs, const std::string& name) {
    for (const auto& def : defs)
        if (def.Name == name) return &def;
    return nullptr;
}

void SetState(TTableDriver& table, const char* code, const char* state) {
    const auto pos = table.SeekKey({TValue::Text(code)});
    ASSERT_TRUE(pos.has_value()) << code;
    TRecord r;
    table.ReadRecord(*pos, r);
    ASSERT_EQ(r[0].AsBytes(), code);
    r[1] = TValue::Text(state);
    table.UpdateRecord(*pos, r);
}

void ExpectPxlibReadsTheSame(const std::string& path) {
    if (!HavePxDump()) return;
    EXPECT_EQ(MaskColumn(EngineDump(path), -1), MaskColumn(PxDump(path), -1));
    EXPECT_EQ(PxDumpThroughIndex(path), PxDump(path));
}

// After the 36 records of state "--": AB, AK and AL, each in order of its code.
const std::vector<std::string> kAfterWrites = {
    "001 aB", "403 AB", "780 AB",                                // AB
    "000 ak", "907 ak", "999 Ak",                                // AK
    "100 al", "205 Al", "256 AL", "334 AL", "659 AL", "479 AR",  // AL (251 deleted), then AR
};

class PxAreaCodes : public testing::TestWithParam<bool> {};  // exclusive

TEST_P(PxAreaCodes, MixedCaseWritesKeepTheCaseInsensitiveIndexRight) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/AREACODES.DB", dir);
    {
        auto table = OpenPx(path, GetParam());
        ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        const auto defs = table->IndexDefs();
        const TIndexDef* ste = FindDef(defs, "ste");
        ASSERT_NE(ste, nullptr);
        EXPECT_TRUE(ste->Options.Contains(TIndexOption::ixCaseInsensitive));
        EXPECT_FALSE(ste->Options.Contains(TIndexOption::ixDescending));
        const size_t n = table->FieldDefs().size();
        for (const auto& [code, state] : {std::pair{"000", "ak"}, {"999", "Ak"}, {"100", "al"}, {"001", "aB"}}) {
            TRecord r(n);
            r[0] = TValue::Text(code);
            r[1] = TValue::Text(state);
            table->InsertRecord(r);
        }
        SetState(*table, "907", "ak");
        SetState(*table, "205", "Al");
        table->DeleteRecord(*table->SeekKey({TValue::Text("251")}));
        table->SetOrder("ste");
        EXPECT_EQ(Pairs(*table, 36, 12), kAfterWrites);  // as kept while open
    }
    EXPECT_EQ(CheckReport(path), "");
    auto table = OpenPx(path);
    table->SetOrder("ste");
    EXPECT_EQ(table->RecordCount(), 373);
    EXPECT_EQ(Pairs(*table, 36, 12), kAfterWrites);  // as the X file holds it
    table.reset();
    ExpectPxlibReadsTheSame(path);
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, PxAreaCodes, testing::Bool());

// Through the dataset: a case-insensitive Locate seeks in the case-insensitive index; a
// case-sensitive one reads the records.
TEST(PxCaseInsensitive, LocateThroughTheIndex) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/AREACODES.DB", dir);
    {
        auto table = OpenPx(path);
        const size_t n = table->FieldDefs().size();
        for (const auto& [code, state] : {std::pair{"000", "ak"}, {"999", "Ak"}}) {
            TRecord r(n);
            r[0] = TValue::Text(code);
            r[1] = TValue::Text(state);
            table->InsertRecord(r);
        }
    }
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("AREACODES.DB");
    t.SetIndexName("ste");
    t.Open();
    const struct {
        const char* State;
        bool CaseInsensitive;
        const char* Code;  // nullptr: not found
    } cases[] = {
        {"AK", true, "000"}, {"aK", true, "000"}, {"Ak", false, "999"}, {"AK", false, "907"},
        {"aL", true, "205"}, {"aL", false, nullptr}, {"zz", true, nullptr},
    };
    for (const auto& c : cases) {
        const TLocateOptions options = c.CaseInsensitive ? TLocateOptions{TLocateOption::loCaseInsensitive}
                                                         : TLocateOptions{};
        EXPECT_EQ(t.Locate("State", TValue::Text(c.State), options), c.Code != nullptr) << c.State;
        if (c.Code) {
            EXPECT_EQ(t.FieldByName("AC").Value().AsBytes(), c.Code) << c.State;
        }
    }
    t.Close();
}

// --- indexes we add ---

// ANSIINTL folds e acute to E, which ASCII does not: a Locate ignoring case must not stop at
// "\xE9" when "E" follows it in the index (it reads the records instead of seeking).
TEST(PxCaseInsensitive, LocateLooksPastValuesOnlyTheIndexFoldsAlike) {
    TScratchDir dir;
    const std::string path = CopyFixture("pxlib/TypSammlung.DB", dir);
    {
        auto table = OpenPx(path, true);
        table->AddIndex(IndexDef("Folded", "Alpha", {TIndexOption::ixCaseInsensitive}));
        TRecord r(table->FieldDefs().size());
        r[1] = TValue::Float(1);
        for (const char* alpha : {"E", "\xE9"}) {
            r[0] = TValue::Text(alpha);
            table->InsertRecord(r);
        }
        table->SetOrder("Folded");
        EXPECT_FALSE(table->SeekKey({TValue::Text("e")}).has_value());
        std::string alphas;
        TRecord each;
        for (int64_t i = 0; i < table->RecordCount(); ++i) {
            table->ReadRecord(i, each);
            alphas += each[0].AsBytes().substr(0, 1);
        }
        EXPECT_EQ(alphas, "A\xE9" "EEFNZ");  // e acute, E, Erste Zeile: by the table's key
    }
    EXPECT_EQ(CheckReport(path), "");
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("TypSammlung.DB");
    t.SetIndexName("Folded");
    t.Open();
    ASSERT_TRUE(t.Locate("Alpha", TValue::Text("e"), {TLocateOption::loCaseInsensitive}));
    EXPECT_EQ(t.FieldByName("Alpha").Value().AsBytes(), "E");
    t.Close();
}

std::string Names(TTableDriver& table) {
    std::string names;
    TRecord r;
    for (int64_t i = 0; i < table.RecordCount(); ++i) {
        table.ReadRecord(i, r);
        names += r[1].AsBytes() + " ";
    }
    return names;
}

// "Name" case-insensitive over the field of that name (an .XGn all the same, labelled) and
// "Down" case-insensitive descending; both kept through an insert, an update and a delete.
TEST(PxCaseInsensitive, AddedIndexesAreMarkedAndKeptInUpperCaseOrder) {
    TScratchDir dir;
    const std::string path = dir.Path("t.db");
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 12)},
                                {IndexDef("", "ID", {TIndexOption::ixPrimary})}, {});
    {
        auto table = OpenPx(path, true);
        const char* names[] = {"bob", "Al", "cy", "AL", "Bea", "al"};
        for (int i = 0; i < 6; ++i) table->InsertRecord({TValue::Integer(i + 1), TValue::Text(names[i])});
        table->AddIndex(IndexDef("Name", "Name", {TIndexOption::ixCaseInsensitive}));
        table->AddIndex(IndexDef("Down", "Name", {TIndexOption::ixCaseInsensitive, TIndexOption::ixDescending}));
        table->InsertRecord({TValue::Integer(7), TValue::Text("BOB")});
        table->UpdateRecord(*table->SeekKey({TValue::Integer(3)}), {TValue::Integer(3), TValue::Text("Cy")});
        table->DeleteRecord(*table->SeekKey({TValue::Integer(5)}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.x02")));
    const struct {
        const char* File;
        int Marks;
        const char* Label;
    } files[] = {{"t.xg0", 0x01, "Name"}, {"t.xg1", 0x11, "Down"}};
    for (const auto& f : files) {
        const std::string x = ReadAll(dir.Path(f.File));
        ASSERT_GT(x.size(), 0x800u) << f.File;
        EXPECT_EQ(static_cast<uint8_t>(x[0x55]), f.Marks) << f.File;
        EXPECT_NE(x.substr(0, 0x800).find(std::string("ascii") + '\0' + f.Label + '\0'), std::string::npos) << f.File;
    }
    EXPECT_EQ(CheckReport(path), "");
    auto table = OpenPx(path);
    EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
    const auto defs = table->IndexDefs();
    const TIndexDef* name = FindDef(defs, "Name");
    const TIndexDef* down = FindDef(defs, "Down");
    ASSERT_TRUE(name && down);
    EXPECT_EQ(name->Fields, "Name");
    EXPECT_EQ(name->Options, (TIndexOptions{TIndexOption::ixCaseInsensitive}));
    EXPECT_EQ(down->Options, (TIndexOptions{TIndexOption::ixCaseInsensitive, TIndexOption::ixDescending}));
    table->SetOrder("Name");
    EXPECT_EQ(Names(*table), "Al AL al bob BOB Cy ");  // equal in upper case: by ID
    table->SetOrder("Down");
    EXPECT_EQ(Names(*table), "Cy bob BOB Al AL al ");
    table.reset();
    ExpectPxlibReadsTheSame(path);
}

}  // namespace
}  // namespace korvex::test
