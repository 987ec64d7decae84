// SearchField: the first record whose field begins with a text ignoring case (or equals a
// value), found by a seek in the order of an index that leads with the field and by a walk
// otherwise, in Paradox and dBASE tables; the answer is the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "foundation/CodePage.h"
#include "foundation/Errors.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

const TByteTable& Upper1250() {
    static const TByteTable table = BuildUpperCaseTable(1250);
    return table;
}

std::string Cp(const char* utf8) { return FromUtf8(utf8, 1250); }

// NAME (text 20, the key or an index), CITY (text 20), N (integer, an index).
void CreatePeople(TTable& t, const std::string& folder, const char* file, const char* type,
                  const std::vector<std::string>& names) {
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetTableType(type);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20, std::string(type) == "PARADOX");
    t.FieldDefs().Add("CITY", TFieldType::ftString, 20);
    t.FieldDefs().Add("N", TFieldType::ftInteger);
    if (std::string(type) == "PARADOX") {
        t.IndexDefs().Add("", "NAME", {TIndexOption::ixPrimary});
        t.IndexDefs().Add("N", "N", {});
    } else {
        t.IndexDefs().Add("NAME", "NAME", {});
        t.IndexDefs().Add("N", "N", {});
    }
    t.CreateOptions().CodePage = 1250;
    t.CreateTable();
    t.Open();
    int n = 0;
    for (const std::string& name : names) t.AppendRecord({TValue::Text(name), TValue::Text("c" + std::to_string(n % 3)), TValue::Integer(n++ * 7 % 50)});
    t.First();
}

// The first record of the current order that the search's own rule accepts, by First/Next.
std::string Reference(TTable& t, const std::string& text) {
    const TByteTable& up = Upper1250();
    for (t.First(); !t.Eof(); t.Next()) {
        const std::string v = t.FieldByName("NAME").AsString();
        if (v.size() < text.size() || v.empty()) continue;
        bool same = true;
        for (size_t i = 0; i < text.size() && same; ++i)
            same = up[static_cast<unsigned char>(v[i])] == up[static_cast<unsigned char>(text[i])];
        if (same) return v;
    }
    return "(none)";
}

std::string Found(TTable& t, const std::string& text, TSearchStart start = TSearchStart::First) {
    TFieldSearch s;
    s.Field = t.FieldByName("NAME").Index();
    s.Text = text;
    s.Map = &Upper1250();
    return t.SearchField(s, start) ? t.FieldByName("NAME").AsString() : "(none)";
}

std::vector<std::string> CzechNames() {
    std::vector<std::string> names;
    for (const char* n : {"Novak", "novakova", "NOVOTNY", "Nováček", "nový", "Dvořák", "dvorak", "DVORSKY",
                          "Černý", "černoch", "Cerny", "abc", "ABD", "aBe", "Šimek", "šafář", "Zeman", "zz"})
        names.push_back(Cp(n));
    return names;
}

class SearchFieldTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const bool paradox = std::string(GetParam()) == "PARADOX";
        CreatePeople(t, dir.Path(), paradox ? "people.db" : "people.dbf", GetParam(), CzechNames());
    }
    test::TTempDir dir;
    TTable t;
};

TEST_P(SearchFieldTest, SeekAndWalkFindTheFirstMatchOfTheOrder) {
    const char* texts[] = {"n", "N", "nov", "NOVA", "nová", "NOVÁ", "novy", "nový", "d", "dvo", "DVOŘ", "č",
                           "Č", "c", "ab", "AB", "abd", "abf", "š", "ša", "z", "zz", "zzz", "x", "q"};
    // The index order (NAME leads it) seeks; the order of another index walks.
    for (const char* order : {"NAME", "N"}) {
        if (std::string(GetParam()) == "PARADOX") t.SetIndexName(std::string(order) == "NAME" ? "" : order);
        else t.SetIndexName(order);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(order) + " / " + text);
            const std::string key = Cp(text);
            const std::string expected = Reference(t, key);
            t.Last();
            EXPECT_EQ(Found(t, key), expected);
        }
    }
}

TEST_P(SearchFieldTest, AnIndexedSearchSeeksInsteadOfReadingTheTable) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, i % 2 ? "k%05d" : "K%05d", i);
        names.push_back(name);
    }
    TTable big;
    const bool paradox = std::string(GetParam()) == "PARADOX";
    CreatePeople(big, dir.Path(), paradox ? "big.db" : "big.dbf", GetParam(), names);
    int ticks = 0;
    big.OnScanProgress = [&ticks](TDataSet&, int64_t, int64_t) { ++ticks; };
    big.SetIndexName(paradox ? "" : "NAME");
    EXPECT_EQ(Found(big, "k05999"), "k05999");
    EXPECT_EQ(Found(big, "k05998"), "K05998");
    EXPECT_EQ(Found(big, "k06"), "(none)");
    EXPECT_EQ(ticks, 0);
    big.SetIndexName("N");  // not led by NAME: a walk, heard by the progress
    EXPECT_EQ(Found(big, "k05999"), "k05999");
    EXPECT_GT(ticks, 0);
    // A stop from the progress ends the walk where the search started.
    big.OnScanProgress = [](TDataSet&, int64_t, int64_t) { throw EAbort(); };
    big.First();
    const std::string first = big.FieldByName("NAME").AsString();
    EXPECT_THROW(Found(big, "k05999"), EAbort);
    EXPECT_EQ(big.FieldByName("NAME").AsString(), first);
}

TEST_P(SearchFieldTest, FromTheCurrentRecordAndOnwardsOrBack) {
    t.SetIndexName("N");
    std::vector<std::string> order;
    for (t.First(); !t.Eof(); t.Next()) order.push_back(t.FieldByName("NAME").AsString());
    // Every match of "no", in the order, by Next from the first, then back by Prior.
    std::vector<std::string> matches;
    const TByteTable& up = Upper1250();
    for (const std::string& n : order)
        if (n.size() >= 2 && up[static_cast<unsigned char>(n[0])] == 'N' && up[static_cast<unsigned char>(n[1])] == 'O')
            matches.push_back(n);
    ASSERT_GE(matches.size(), 3u);
    EXPECT_EQ(Found(t, "no"), matches[0]);
    for (size_t i = 1; i < matches.size(); ++i) EXPECT_EQ(Found(t, "no", TSearchStart::Next), matches[i]);
    EXPECT_EQ(Found(t, "no", TSearchStart::Next), "(none)");
    EXPECT_EQ(t.FieldByName("NAME").AsString(), matches.back());  // stays on the last match
    EXPECT_EQ(Found(t, "no", TSearchStart::Current), matches.back());
    for (size_t i = matches.size() - 1; i-- > 0;) EXPECT_EQ(Found(t, "no", TSearchStart::Prior), matches[i]);
    EXPECT_EQ(Found(t, "no", TSearchStart::Prior), "(none)");
    EXPECT_EQ(t.FieldByName("NAME").AsString(), matches.front());
}

TEST_P(SearchFieldTest, TheFilterAndASecondMappingAreHonoured) {
    // A second mapping that makes "c" and "č" one letter finds "černoch" for "cerno" too.
    TByteTable fold = Upper1250();
    fold[static_cast<unsigned char>(Cp("č")[0])] = 'C';
    fold[static_cast<unsigned char>(Cp("Č")[0])] = 'C';
    t.SetIndexName(std::string(GetParam()) == "PARADOX" ? "" : "NAME");
    EXPECT_EQ(Found(t, "cerno"), "(none)");
    TFieldSearch s;
    s.Field = t.FieldByName("NAME").Index();
    s.Text = "cerno";
    s.Map = &Upper1250();
    s.AltMap = &fold;
    ASSERT_TRUE(t.SearchField(s, TSearchStart::First));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), Cp("černoch"));
    // Records the filter refuses are passed over by the seek and by the walk alike.
    t.SetOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("NAME").AsString() != "Novak"; });
    t.SetFiltered(true);
    for (bool indexed : {true, false}) {
        if (!indexed) t.SetIndexName("N");
        const std::string found = Found(t, "novak");
        EXPECT_EQ(found, "novakova") << indexed;
    }
}

TEST_P(SearchFieldTest, OtherKindsLookForTheValue) {
    TFieldSearch s;
    s.Field = t.FieldByName("N").Index();
    for (bool indexed : {true, false}) {
        t.SetIndexName(indexed ? "N" : (std::string(GetParam()) == "PARADOX" ? "" : "NAME"));
        s.Value = TValue::Text("21");
        ASSERT_TRUE(t.SearchField(s, TSearchStart::First)) << indexed;
        EXPECT_EQ(t.FieldByName("N").AsInteger(), 21);
        s.Value = TValue::Text("22");
        EXPECT_FALSE(t.SearchField(s, TSearchStart::First));
        EXPECT_EQ(t.FieldByName("N").AsInteger(), 21);
        s.Value = TValue::Text("2x");
        EXPECT_THROW(t.SearchField(s, TSearchStart::First), EDBEngineError);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SearchFieldTest, ::testing::Values("PARADOX", "DBASE"));

}  // namespace
}  // namespace korvex
