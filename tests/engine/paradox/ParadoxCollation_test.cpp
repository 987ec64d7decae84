// Paradox sort orders: Alpha values compared the way the language drivers order them (cases
// worked out by hand from the weight tables), and tables of other programs in those orders
// opened writable, changed with accented and mixed-case keys, and still in order afterwards
// by the integrity check, by their index files and by pxlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/Field.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxChain.h"
#include "engine/paradox/ParadoxCollation.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxKeyOrder.h"

namespace korvex::test {
namespace {

int CompareText(const TPxCollation& c, const std::string& a, const std::string& b) {
    uint8_t x[32] = {}, y[32] = {};
    std::memcpy(x, a.data(), a.size());
    std::memcpy(y, b.data(), b.size());
    const int r = c.Compare(x, y, sizeof x);
    return (r > 0) - (r < 0);
}

// Each case: a < b under the sort order (code-page bytes, so "\xC4" is A umlaut in 1252).
struct TLessCase {
    const char* Order;
    const char* A;
    const char* B;
    const char* Why;
};

const TLessCase kLess[] = {
    // ANSIINTL (Windows 1252): letters by their base letter first, case and accents after.
    {"ANSIINTL", "abc", "ABC", "same letters: lower case first"},
    {"ANSIINTL", "ABC", "abd", "the letters decide before case"},
    {"ANSIINTL", "a9", "B1", "letters by their base letter, not by code"},
    {"ANSIINTL", "9", "a", "digits before letters"},
    {"ANSIINTL", "e", "\xE9", "e before e acute"},
    {"ANSIINTL", "\xE9", "E", "e acute before capital E"},
    {"ANSIINTL", "\xE9" "a", "eb", "the accent counts only between equal letters"},
    {"ANSIINTL", "\xC4pfel", "Apfel", "A umlaut sorts as AE"},
    {"ANSIINTL", "ae", "\xE4", "a umlaut after the plain ae"},
    {"ANSIINTL", "\xE4", "af", "a umlaut before af"},
    {"ANSIINTL", "\xE4", "\xC4", "the capital umlaut after the small one"},
    {"ANSIINTL", "Strasse", "Stra\xDF" "e", "sharp s after ss"},
    {"ANSIINTL", "Stra\xDF" "e", "Strasser", "sharp s counts as two letters"},
    {"ANSIINTL", "\xDF", "st", "sharp s before st"},
    {"ANSIINTL", "Zebra", "\xC6" "ble", "AE ligature after Z"},
    {"ANSIINTL", "ac", "\xE5" "b", "a ring after z"},
    {"ANSIINTL", "y", "\xFF", "y before y diaeresis"},
    {"ANSIINTL", "\xFF", "z", "y diaeresis before z"},
    {"ANSIINTL", "abc", "abc ", "a trailing blank counts"},
    {"ANSIINTL", "ab c", "abc", "blank before letters"},
    {"ANSIINTL", "abc ", "abcd", "blank before letters at the end"},
    {"ANSIINTL", "", "a", "empty first"},
    // ANSII850 (Windows 1252 in the DOS 850 order): ring and ligature are forms of A.
    {"ANSII850", "abc", "ABC", "same letters: lower case first"},
    {"ANSII850", "a9", "B1", "letters by their base letter"},
    {"ANSII850", "\xE5" "b", "ac", "a ring is an A"},
    {"ANSII850", "abc", "\xE5" "bc", "plain a before a ring"},
    {"ANSII850", "\xE5" "bc", "ABC", "a ring before capital A"},
    {"ANSII850", "Able", "\xC6" "ble", "AE ligature is a form of A"},
    {"ANSII850", "\xC6" "ble", "Acre", "AE ligature does not expand"},
    {"ANSII850", "\xC4pfel", "Apfel", "A umlaut sorts as AE"},
    {"ANSII850", "Strasse", "Stra\xDF" "e", "sharp s after ss"},
    {"ANSII850", "9", "a", "digits before letters"},
    {"ANSII850", "abc", "abc ", "a trailing blank counts"},
    // intl (DOS 437).
    {"intl", "abc", "ABC", "same letters: lower case first"},
    {"intl", "a9", "B1", "letters by their base letter"},
    {"intl", "\x8Epfel", "Apfel", "A umlaut (0x8E) sorts as AE"},
    {"intl", "ae", "\x84", "a umlaut (0x84) after the plain ae"},
    {"intl", "Strasse", "Stra\xE1" "e", "sharp s (0xE1) after ss"},
    {"intl", "\xE1", "st", "sharp s before st"},
    {"intl", "e", "\x82", "e before e acute (0x82)"},
    {"intl", "Zebra", "\x92" "ble", "AE ligature (0x92) after Z"},
    {"intl", "9", "a", "digits before letters"},
    {"intl", "abc", "abc ", "a trailing blank counts"},
    // Pairs that sort as one letter: Spanish ch and ll, Czech ch.
    {"ANSISPAN", "cz", "ch", "ch after c"},
    {"ANSISPAN", "ch", "d", "ch before d"},
    {"ANSISPAN", "c", "ch", "a lone c"},
    {"ANSISPAN", "ch", "Ch", "case of the pair"},
    {"ANSISPAN", "lz", "ll", "ll after l"},
    {"ANSISPAN", "ll", "m", "ll before m"},
    {"ANSISPAN", "nz", "\xF1", "n tilde after n"},
    {"anczech", "hz", "ch", "ch after h (Windows 1250)"},
    {"anczech", "ch", "i", "ch before i"},
    {"anczech", "cz", "\xE8", "c caron after c"},
    {"anczech", "sz", "\x9A", "s caron after s"},
    // Letters of their own after z, and others.
    {"swedfin", "z", "\x86", "a ring after z (DOS 437)"},
    {"swedfin", "\x86", "\x84", "a ring before a umlaut"},
    {"swedfin", "\x84", "\x94", "a umlaut before o umlaut"},
    {"ANSISWFN", "z", "\xE5", "a ring after z (Windows 1252)"},
    {"ANSISWFN", "\xE5", "\xE4", "a ring before a umlaut"},
    {"anpolish", "az", "\xB9", "a ogonek after a"},
    {"anpolish", "lz", "\xB3", "l stroke after l"},
    {"anpolish", "\x9F", "\xBF", "z acute before z dot"},
    {"ANTURK", "\xFD", "i", "dotless i before i"},
    {"ANTURK", "\xFD", "I", "dotless i, then capital I"},
    {"ANTURK", "gz", "\xF0", "g breve after g"},
    // Byte order.
    {"DBWINUS0", "ABC", "abc", "byte values"},
    {"DBWINUS0", "B1", "a9", "byte values"},
    {"DBWINUS0", "Apfel", "\xC4pfel", "byte values"},
    {"DBWINUS0", "abc", "abc ", "a trailing blank counts"},
    {"ascii", "Zebra", "apfel", "byte values"},
};

TEST(PxCollation, OrdersAsTheLanguageDriver) {
    for (const auto& c : kLess) {
        const TPxCollation* order = TPxCollation::Find(c.Order, -1);
        ASSERT_NE(order, nullptr) << c.Order;
        EXPECT_EQ(CompareText(*order, c.A, c.B), -1) << c.Order << ": " << c.Why;
        EXPECT_EQ(CompareText(*order, c.B, c.A), 1) << c.Order << ": " << c.Why;
    }
}

// Keys whose bytes differ are different keys in every order: "abc" and "ABC" may both be keys.
TEST(PxCollation, OnlyEqualBytesCompareEqual) {
    for (const char* name : {"ANSIINTL", "ANSII850", "intl", "DBWINUS0", "ANSISPAN", "hun852dc", "anczech", "ANTURK"}) {
        const TPxCollation& order = *TPxCollation::Find(name, -1);
        for (int x = 1; x < 256; ++x) {
            for (int y = 1; y < 256; ++y) {
                const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
                const int ab = CompareText(order, a, b);
                ASSERT_EQ(ab == 0, x == y) << name << " " << x << " " << y;
                ASSERT_EQ(ab, -CompareText(order, b, a)) << name << " " << x << " " << y;
            }
        }
    }
}

TEST(PxCollation, FoundByNameAndCode) {
    const struct {
        const char* Name;
        int Code;
        const char* Found;  // nullptr: unknown
        bool Bytewise;
    } cases[] = {
        {"ANSIINTL", 98, "ANSIINTL", false}, {"ansii850", 17, "ANSII850", false}, {"intl", 183, "intl", false},
        {"DBWINUS0", 76, "DBWINUS0", true},  {"ascii", 0, "ascii", true},          {"", 0, "ascii", true},
        {"", 98, nullptr, false},            {"anthai", 117, nullptr, false},
    };
    for (const auto& c : cases) {
        const TPxCollation* found = TPxCollation::Find(c.Name, c.Code);
        if (!c.Found) {
            EXPECT_EQ(found, nullptr) << c.Name << " " << c.Code;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.Name;
        EXPECT_EQ(found->Name(), c.Found);
        EXPECT_EQ(found->Bytewise(), c.Bytewise) << c.Name;
    }
}

// A composite key: an Alpha field by the sort order, then a Short by its bytes; a key cut
// after the first field compares only that field.
TEST(PxKeyOrder, AlphaFieldsCollateOthersByBytes) {
    std::vector<TPxField> fields(2);
    fields[0].Code = kPxAlpha;
    fields[0].Bytes = 4;
    fields[1].Code = kPxShort;
    fields[1].Bytes = 2;
    const TPxKeyOrder order(fields, 2, TPxCollation::Find("ANSIINTL", 98));
    const std::string a("ab\0\0\x80\x02", 6), b("AB\0\0\x80\x01", 6), c("b\0\0\0\x80\x00", 6);
    EXPECT_LT(order.Compare(a, b), 0);  // ab before AB, whatever follows
    EXPECT_LT(order.Compare(b, c), 0);  // AB before b
    EXPECT_LT(order.Compare(a.substr(0, 4), b.substr(0, 4)), 0);
    EXPECT_EQ(order.Compare(a.substr(0, 4), a.substr(0, 4) + std::string("\x80\x09", 2)), -1);
    EXPECT_TRUE(TPxKeyOrder(fields, 2, &TPxCollation::Ascii()).Bytewise());
    EXPECT_GT(TPxKeyOrder(fields, 2, &TPxCollation::Ascii()).Compare(a, b), 0);
}

// --- tables of other programs ---

std::string Report(const std::string& path) {
    std::string all;
    for (const auto& line : ParadoxTableFormat().Check(path, TOpenOptions{})) all += line + "\n";
    return all;
}

std::vector<std::string> Texts(TTableDriver& table, size_t field) {
    std::vector<std::string> out;
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        out.push_back(r[field].IsNull() ? std::string() : r[field].AsBytes());
    }
    return out;
}

// The leading `bytes` of every entry of an X file, in file order, up to the first NUL.
std::vector<std::string> XLeads(const std::string& xPath, size_t bytes) {
    TPxFile x(xPath, TPxFile::TMode::ReadOnly);
    const TPxHeader h = ReadPxHeaderWithKey(x);
    std::vector<std::string> out;
    WalkPxChain(
        x, h,
        [&](uint16_t, int count, const uint8_t* records) {
            for (int i = 0; i < count; ++i) {
                const char* p = reinterpret_cast<const char*>(records + static_cast<size_t>(i * h.RecordSize()));
                out.emplace_back(p, strnlen(p, bytes));
            }
        },
        [](const std::string& problem) { ADD_FAILURE() << problem; });
    return out;
}

// `wrongColumn`: a column pxlib 0.6.8 misreads in that table (-1: none).
void ExpectPxlibReadsTheSame(const std::string& path, bool keyed, int wrongColumn = -1) {
    if (!HavePxDump()) return;
    EXPECT_EQ(MaskColumn(EngineDump(path), wrongColumn), MaskColumn(PxDump(path), wrongColumn));
    if (keyed) {
        EXPECT_EQ(PxDumpThroughIndex(path), PxDump(path));
    }
}

TRecord Row(size_t fields, std::initializer_list<std::pair<size_t, TValue>> values) {
    TRecord r(fields);
    for (const auto& [at, v] : values) r[at] = v;
    return r;
}

// TypSammlung: ANSIINTL, key Alpha(30) + Number; X02 over the Number field (record numbers).
TEST(PxSortOrderTables, TypSammlungKeepsAnsiIntlKeyOrder) {
    TScratchDir dir;
    const std::string path = CopyFixture("pxlib/TypSammlung.DB", dir);
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        const size_t n = table->FieldDefs().size();
        for (const char* key : {"Zebra", "\xC4pfel", "Stra\xDF" "e", "apfel", "\xC6" "ble", "Strasse", "Apfel", "ABC"})
            table->InsertRecord(Row(n, {{0, TValue::Text(key)}, {1, TValue::Float(1)}}));
        // A key may differ from another in case only.
        table->InsertRecord(Row(n, {{0, TValue::Text("abc")}, {1, TValue::Float(1)}}));
        table->DeleteRecord(*table->SeekKey({TValue::Text("ABC"), TValue::Float(1)}));
        const int64_t zebra = *table->SeekKey({TValue::Text("Zebra"), TValue::Float(1)});
        TRecord r;
        table->ReadRecord(zebra, r);
        r[0] = TValue::Text("zebra");
        table->UpdateRecord(zebra, r);
        table->Flush();
    }
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    const std::vector<std::string> expected = {
        "AAA Irgendein Text", "abc", "\xC4pfel", "apfel", "Apfel", "Erste Zeile", "F\xFCnfter Datensatz",
        "Null-Werte", "Strasse", "Stra\xDF" "e", "zebra", "Zweite Zeile", "\xC6" "ble"};
    EXPECT_EQ(Texts(*table, 0), expected);
    const auto found = table->SeekKey({TValue::Text("apfel")});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, 3);
    table.reset();
    EXPECT_EQ(Report(path), "");
    ExpectPxlibReadsTheSame(path, true, 5);
}

// In ANSIINTL "ABC" sorts between "abc" and "abcd": a partial-key Locate must not stop at it.
TEST(PxSortOrderTables, PartialLocateLooksPastOtherCases) {
    TScratchDir dir;
    const std::string path = CopyFixture("pxlib/TypSammlung.DB", dir);
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        const size_t n = table->FieldDefs().size();
        for (const char* key : {"ABC", "abcd", "\xC4pfel"})
            table->InsertRecord(Row(n, {{0, TValue::Text(key)}, {1, TValue::Float(1)}}));
    }
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("TypSammlung.DB");
    t.Open();
    ASSERT_TRUE(t.Locate("Alpha", TValue::Text("abc"), {TLocateOption::loPartialKey}));
    EXPECT_EQ(t.FieldByName("Alpha").Value().AsBytes(), "abcd");
    ASSERT_TRUE(t.Locate("Alpha", TValue::Text("\xC4pfel")));
    EXPECT_EQ(t.FieldByName("Alpha").Value().AsBytes(), "\xC4pfel");
    EXPECT_FALSE(t.Locate("Alpha", TValue::Text("abc")));
    t.Close();
}

// An index we add to an ANSIINTL table is in the table's sort order, and says so; a pack
// rebuilds it in that order.
TEST(PxSortOrderTables, AddedIndexTakesTheTablesSortOrder) {
    TScratchDir dir;
    const std::string path = CopyFixture("pxlib/TypSammlung.DB", dir);
    {
        TOpenOptions exclusive;
        exclusive.Exclusive = true;
        auto table = ParadoxTableFormat().Open(path, exclusive);
        const size_t n = table->FieldDefs().size();
        TIndexDef def;
        def.Name = "ByBytes";
        def.Fields = "Alpha;Numerisch";
        def.Options.Include(TIndexOption::ixDescending);
        table->AddIndex(def);
        for (const char* key : {"\xE9t\xE9", "Ete", "ete", "gone"})
            table->InsertRecord(Row(n, {{0, TValue::Text(key)}, {1, TValue::Float(2)}}));
        table->DeleteRecord(*table->SeekKey({TValue::Text("gone")}));
        table->Pack();  // rebuilds every index
    }
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
    table->SetOrder("ByBytes");
    // Descending; e, e acute and E differ in their first letter only by accent and case.
    const std::vector<std::string> expected = {"Zweite Zeile", "Null-Werte", "F\xFCnfter Datensatz", "Ete", "\xE9t\xE9",
                                               "ete", "Erste Zeile", "AAA Irgendein Text"};
    EXPECT_EQ(Texts(*table, 0), expected);
    table.reset();
    EXPECT_EQ(Report(path), "");
    const std::string x = ReadAll(dir.Path("TypSammlung.XG0"));
    ASSERT_GT(x.size(), 0x800u);
    EXPECT_NE(x.find(std::string("ANSIINTL\0ByBytes", 16)), std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(x[pxh::kSortOrder]), 98);
}

// ASCII letters in upper case, for orders that ignore their case.
bool LessUpper(const std::string& a, const std::string& b) {
    auto upper = [](std::string s) {
        for (auto& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return s;
    };
    return upper(a) < upper(b);
}

// AREACODES: DBWINUS0 (byte order), key Alpha(5); XG0 "ste" over State, maintained and
// case-insensitive (byte order of the upper case).
TEST(PxSortOrderTables, AreaCodesStaysInByteOrder) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/AREACODES.DB", dir);
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        const size_t n = table->FieldDefs().size();
        table->InsertRecord(Row(n, {{0, TValue::Text("2a")}, {1, TValue::Text("ab")}, {2, TValue::Text("Zz")}}));
        table->InsertRecord(Row(n, {{0, TValue::Text("2A")}, {1, TValue::Text("\xC4" "B")}, {2, TValue::Text("Zz")}}));
        table->InsertRecord(Row(n, {{0, TValue::Text("\xE9")}, {1, TValue::Text("AB")}, {2, TValue::Text("Zz")}}));
        table->DeleteRecord(0);
    }
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    const auto keys = Texts(*table, 0);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.back(), "\xE9");
    table->SetOrder("ste");
    const auto states = Texts(*table, 1);
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end(), LessUpper));
    EXPECT_EQ(states.back(), "\xC4" "B");
    table.reset();
    EXPECT_EQ(Report(path), "");
    const auto x = XLeads(dir.Path("AREACODES.XG0"), 3);
    EXPECT_EQ(x.size(), 372u);
    EXPECT_TRUE(std::is_sorted(x.begin(), x.end(), LessUpper));
    ExpectPxlibReadsTheSame(path, true);
}

// case: ANSII850, unkeyed, its X01 over C refers to record numbers and is written anew.
TEST(PxSortOrderTables, CaseIndexFollowsAnsiIntl850) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/case.db", dir);
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        for (const char* c : {"Zebra", "\xE5" "bc", "ABC", "abc", "\xC6r\xF8", "\xEAtre", "gone"})
            table->InsertRecord({TValue::Text(c)});
        table->DeleteRecord(table->RecordCount() - 1);
    }
    const std::vector<std::string> expected = {"abc", "\xE5" "bc", "ABC", "\xC6r\xF8", "case", "\xEAtre", "Zebra"};
    EXPECT_EQ(XLeads(dir.Path("case.x01"), 10), expected);
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    table->SetOrder("C");
    EXPECT_EQ(Texts(*table, 0), expected);
    table.reset();
    EXPECT_EQ(Report(path), "");
    ExpectPxlibReadsTheSame(path, false);
}

// A table created in a sort order names it in its header, name and code; one we do not know
// is refused.
TEST(PxSortOrderTables, CreatedInTheSortOrderAskedFor) {
    TScratchDir dir;
    TIndexDef key;
    key.Fields = "Name";
    key.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.SortOrder = "intl";
    options.CodePage = 437;
    ParadoxTableFormat().Create(dir.Path("t.db"), {Field("Name", TFieldType::ftString, 10)}, {key}, options);
    {
        auto table = ParadoxTableFormat().Open(dir.Path("t.db"), TOpenOptions{});
        EXPECT_EQ(table->CursorProps().SortOrder, "intl");
        for (const char* name : {"Zebra", "\x8Epfel", "apfel"}) table->InsertRecord({TValue::Text(name)});
        EXPECT_EQ(Texts(*table, 0), (std::vector<std::string>{"\x8Epfel", "apfel", "Zebra"}));
    }
    const std::string bytes = ReadAll(dir.Path("t.db"));
    EXPECT_EQ(static_cast<uint8_t>(bytes[pxh::kSortOrder]), 183);
    EXPECT_NE(bytes.find(std::string("Name\0\x01\0intl\0", 12)), std::string::npos);
    EXPECT_EQ(Report(dir.Path("t.db")), "");
    options.SortOrder = "nosuch";
    EXPECT_THROW(ParadoxTableFormat().Create(dir.Path("u.db"), {Field("Name", TFieldType::ftString, 10)}, {key}, options),
                 EDBEngineError);
}

// A sort order we do not know keeps the table read-only, and says which.
TEST(PxSortOrderTables, UnknownSortOrderStaysReadOnly) {
    const struct {
        const char* Fixture;
        const char* File;  // the file whose sort-order name is changed
        const char* Name;
        const char* Patched;
    } cases[] = {
        {"paradoxdriver/AREACODES.DB", "AREACODES.DB", "DBWINUS0", "DBWINZZ0"},
        {"paradoxdriver/case.db", "case.x01", "ANSII850", "ANSIZZZZ"},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CopyFixture(c.Fixture, dir);
        std::string bytes = ReadAll(dir.Path(c.File));
        const size_t at = bytes.find(c.Name);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, std::strlen(c.Patched), c.Patched);
        WriteAll(dir.Path(c.File), bytes);
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        EXPECT_TRUE(table->CursorProps().ReadOnly) << c.Fixture;
        EXPECT_NE(table->CursorProps().ReadOnlyReason.find(c.Patched), std::string::npos) << table->CursorProps().ReadOnlyReason;
        EXPECT_THROW(table->InsertRecord(TRecord(table->FieldDefs().size())), EDBEngineError);
    }
}

}  // namespace
}  // namespace korvex::test
