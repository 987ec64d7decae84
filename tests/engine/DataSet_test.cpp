#include "engine/DataSet.h"

#include <gtest/gtest.h>

#include "engine/DataSetGuards.h"
#include "engine/EngineError.h"
#include "engine/MemTable.h"
#include "foundation/Errors.h"

namespace korvex {
namespace {

// ID integer (required), NAME text 20 with a unique case-insensitive index, AMOUNT float.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.FieldDefs().Add("ID", TFieldType::ftInteger, 0, true);
        t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
        t.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
        t.IndexDefs().Add("ByName", "NAME", {TIndexOption::ixUnique, TIndexOption::ixCaseInsensitive});
        t.Open();
    }
    void Fill(std::initializer_list<const char*> names) {
        int id = 1;
        for (const char* name : names)
            t.AppendRecord({TValue::Integer(id++), TValue::Text(name), TValue::Float(id * 1.5)});
        t.First();
    }
    std::string Name() { return t.FieldByName("NAME").AsString(); }
    std::vector<std::string> Walk() {
        std::vector<std::string> names;
        for (t.First(); !t.Eof(); t.Next()) names.push_back(Name());
        return names;
    }

    TMemTable t;
};

TEST_F(DataSetTest, EmptyDatasetIsAtBothEnds) {
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    t.Next();
    t.Prior();
    t.Last();
    EXPECT_TRUE(t.Bof() && t.Eof());
    EXPECT_EQ(t.MoveBy(5), 0);
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.FieldByName("NAME").IsNull());
    EXPECT_EQ(t.GetBookmark(), "");
    EXPECT_THROW(t.Delete(), EDBEngineError);
}

TEST_F(DataSetTest, OneRecordSetsEofAndBofOnlyWhenMovingPast) {
    Fill({"Alpha"});
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(Name(), "Alpha");  // stays on the record
    t.Prior();
    EXPECT_FALSE(t.Eof());
    EXPECT_TRUE(t.Bof());
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_FALSE(t.Bof());
}

TEST_F(DataSetTest, NavigationOverSeveralRecords) {
    Fill({"a", "b", "c", "d"});
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "b", "c", "d"}));
    t.First();
    EXPECT_EQ(t.MoveBy(2), 2);
    EXPECT_EQ(Name(), "c");
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(t.MoveBy(10), 1);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.MoveBy(-10), -3);
    EXPECT_TRUE(t.Bof());
    t.SetRecNo(2);
    EXPECT_EQ(Name(), "b");
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(DataSetTest, StatesAndEvents) {
    std::vector<std::string> log;
    auto note = [&log](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
    t.BeforeEdit = note("BeforeEdit");
    t.AfterEdit = note("AfterEdit");
    t.BeforePost = note("BeforePost");
    t.AfterPost = note("AfterPost");
    t.BeforeInsert = note("BeforeInsert");
    t.OnNewRecord = [](TDataSet& ds) { ds.FieldByName("AMOUNT").SetAsFloat(9); };
    t.AfterCancel = note("AfterCancel");
    t.BeforeDelete = note("BeforeDelete");
    t.AfterDelete = note("AfterDelete");

    t.Append();
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_EQ(t.FieldByName("AMOUNT").AsFloat(), 9);  // set by OnNewRecord
    t.FieldByName("ID").SetAsInteger(1);
    t.FieldByName("NAME").SetAsString("x");
    t.Post();
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    t.Edit();
    EXPECT_EQ(t.State(), TDataSetState::dsEdit);
    t.Cancel();
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "BeforePost", "AfterPost", "BeforeEdit",
                                             "AfterEdit", "AfterCancel", "BeforeDelete", "AfterDelete"}));
}

TEST_F(DataSetTest, WritingNeedsEditState) {
    Fill({"a"});
    try {
        t.FieldByName("NAME").SetAsString("b");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrNotEditing);
    }
    t.FieldByName("NAME").SetReadOnly(true);
    t.Edit();
    EXPECT_THROW(t.FieldByName("NAME").SetAsString("b"), EDBEngineError);
}

TEST_F(DataSetTest, CancelRestoresValuesAndPosition) {
    Fill({"a", "b"});
    t.Next();
    t.Edit();
    t.FieldByName("NAME").SetAsString("changed");
    t.FieldByName("AMOUNT").Clear();
    EXPECT_TRUE(t.Modified());
    t.Cancel();
    EXPECT_EQ(Name(), "b");
    EXPECT_FALSE(t.FieldByName("AMOUNT").IsNull());
    t.Insert();
    t.FieldByName("NAME").SetAsString("new");
    t.Cancel();
    EXPECT_EQ(Name(), "b");
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(DataSetTest, KeyViolationKeepsTheEditAndItsValues) {
    Fill({"Alpha", "Beta"});
    t.Last();
    t.Edit();
    t.FieldByName("NAME").SetAsString("ALPHA");  // the index ignores letter case
    t.FieldByName("AMOUNT").SetAsFloat(7);
    try {
        t.Post();
        FAIL() << "posted a duplicate key";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrKeyViolation);
    }
    EXPECT_EQ(t.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Name(), "ALPHA");
    EXPECT_EQ(t.FieldByName("AMOUNT").AsFloat(), 7);
    t.FieldByName("NAME").SetAsString("Gamma");
    t.Post();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Alpha", "Gamma"}));

    t.Append();
    t.FieldByName("ID").SetAsInteger(3);
    t.FieldByName("NAME").SetAsString("gamma");
    EXPECT_THROW(t.Post(), EDBEngineError);
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Name(), "gamma");
}

TEST_F(DataSetTest, RequiredFieldMustHaveAValue) {
    t.Append();
    t.FieldByName("NAME").SetAsString("x");
    try {
        t.Post();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrRequiredField);
        EXPECT_NE(std::string(e.what()).find("ID"), std::string::npos);
    }
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
}

TEST_F(DataSetTest, MovingWhileEditingPostsOrCancels) {
    Fill({"a", "b"});
    t.Edit();
    t.FieldByName("NAME").SetAsString("a2");
    t.Next();  // posts the change first
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    t.Insert();
    t.Prior();  // nothing typed: the insert is dropped
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a2", "b"}));
}

TEST_F(DataSetTest, BookmarksSurviveInsertsAndDeletes) {
    Fill({"a", "b", "c"});
    t.Next();
    const TBookmark b = t.GetBookmark();
    t.First();
    const TBookmark a = t.GetBookmark();
    t.AppendRecord({TValue::Integer(10), TValue::Text("d")});
    t.SetIndexName("ByName");
    t.GotoBookmark(b);
    EXPECT_EQ(Name(), "b");
    t.Locate("NAME", TValue::Text("a"));
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(a));
    EXPECT_TRUE(t.BookmarkValid(b));
    EXPECT_THROW(t.GotoBookmark(a), EDBEngineError);
    EXPECT_EQ(Name(), "b");  // the record that took the deleted one's place
    EXPECT_LT(t.CompareBookmarks(a, b), 0);
}

TEST_F(DataSetTest, DeleteOfTheLastRecordMovesBack) {
    Fill({"a", "b"});
    t.Last();
    t.Delete();
    EXPECT_EQ(Name(), "a");
    EXPECT_TRUE(t.Eof());
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
}

TEST_F(DataSetTest, FilterSkipsRecordsEverywhere) {
    Fill({"Apple", "banana", "Avocado", "cherry"});
    t.SetOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("NAME").AsString()[0] == 'A'; });
    t.SetFiltered(true);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Apple", "Avocado"}));
    t.Last();
    EXPECT_EQ(Name(), "Avocado");
    EXPECT_FALSE(t.Locate("NAME", TValue::Text("banana")));
    EXPECT_EQ(Name(), "Avocado");  // a failed locate stays
    t.SetFiltered(false);
    EXPECT_TRUE(t.Locate("NAME", TValue::Text("banana")));
}

TEST_F(DataSetTest, LocateOptions) {
    Fill({"Novak", "Novotny", "Dvorak"});
    struct Case {
        const char* key;
        TLocateOptions options;
        const char* found;  // nullptr: not found
    };
    const Case cases[] = {
        {"Novotny", {}, "Novotny"},
        {"novotny", {}, nullptr},
        {"novotny", {TLocateOption::loCaseInsensitive}, "Novotny"},
        {"Novo", {}, nullptr},
        {"Novo", {TLocateOption::loPartialKey}, "Novotny"},
        {"nov", {TLocateOption::loPartialKey}, nullptr},
        {"nov", {TLocateOption::loPartialKey, TLocateOption::loCaseInsensitive}, "Novak"},
        {"Dvorak", {TLocateOption::loPartialKey}, "Dvorak"},
        {"Dvoraky", {TLocateOption::loPartialKey}, nullptr},
    };
    for (const std::string order : {"", "ByName"}) {
        t.SetIndexName(order);
        for (const auto& c : cases) {
            SCOPED_TRACE(order + ": " + c.key);
            t.First();
            const std::string before = Name();
            EXPECT_EQ(t.Locate("name", TValue::Text(c.key), c.options), c.found != nullptr);
            EXPECT_EQ(Name(), c.found ? c.found : before);
        }
    }
}

TEST_F(DataSetTest, LocateOnSeveralFieldsConvertsText) {
    Fill({"a", "b", "c"});
    EXPECT_TRUE(t.Locate("ID; NAME", {TValue::Text("2"), TValue::Text("b")}));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_FALSE(t.Locate("ID;NAME", {TValue::Integer(2), TValue::Text("c")}));
    EXPECT_THROW(t.Locate("ID", TValue::Text("two")), EDBEngineError);
    EXPECT_THROW(t.Locate("ID;NAME", {TValue::Integer(2)}), EDBEngineError);
    EXPECT_THROW(t.Locate("NOSUCH", TValue::Integer(2)), EDBEngineError);
}

TEST_F(DataSetTest, DisabledControlsTellObserversOnceAtTheEnd) {
    Fill({"a", "b"});
    std::vector<TDataEvent> events;
    const int id = t.AddDataObserver([&](TDataEvent e, TField*) { events.push_back(e); });
    t.Next();
    EXPECT_EQ(events, std::vector<TDataEvent>{TDataEvent::deDataSetScroll});
    events.clear();
    try {
        TDisableControlsGuard outer(t);
        TDisableControlsGuard inner(t);
        t.First();
        t.Edit();
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_EQ(events, std::vector<TDataEvent>{TDataEvent::deDataSetChange});
    t.RemoveDataObserver(id);
    t.Cancel();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(DataSetTest, BookmarkGuardReturnsAndDropsAFailedEdit) {
    Fill({"a", "b", "c"});
    t.Next();
    try {
        TBookmarkGuard keep(t);
        t.Last();
        t.Edit();
        t.FieldByName("NAME").SetAsString("half-done");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Name(), "b");
    EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "b", "c"}));
    {
        TBookmarkGuard keep(t);
        t.First();
    }
    EXPECT_EQ(Name(), "c");  // where Walk left it
}

TEST_F(DataSetTest, FieldsDescribeThemselves) {
    TField& amount = t.FieldByName("amount");
    EXPECT_EQ(amount.FieldNo(), 3);
    EXPECT_EQ(amount.Index(), 2);
    EXPECT_EQ(amount.Alignment(), TAlignment::taRightJustify);
    EXPECT_EQ(t.FieldByName("NAME").DisplayWidth(), 20);
    EXPECT_EQ(amount.DisplayLabel(), "AMOUNT");
    amount.SetDisplayLabel("Částka");
    EXPECT_EQ(amount.DisplayLabel(), "Částka");
    EXPECT_TRUE(t.FieldByName("ID").Required());
    EXPECT_EQ(t.FindField("nosuch"), nullptr);
    EXPECT_THROW(t.FieldByName("nosuch"), EDBEngineError);
    t.Close();
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(t.FieldDefs().Count(), 3);
}

TEST_F(DataSetTest, BlobsAndTypedAccess) {
    TMemTable m;
    m.FieldDefs().Add("MEMO", TFieldType::ftMemo, 10);
    m.FieldDefs().Add("PIC", TFieldType::ftGraphic);
    m.FieldDefs().Add("WHEN", TFieldType::ftDate);
    m.FieldDefs().Add("OK", TFieldType::ftBoolean);
    m.Open();
    m.Append();
    const std::string bytes("\0\x01\xff", 3);
    m.FieldByName("PIC").SetAsBytes(bytes);
    m.FieldByName("MEMO").SetAsString(std::string(5000, 'x'));  // a memo is not limited by its size
    m.FieldByName("WHEN").SetAsString("29.02.2024");
    m.FieldByName("OK").SetAsString("True");
    m.Post();
    EXPECT_EQ(m.FieldByName("PIC").AsBytes(), bytes);
    EXPECT_EQ(m.FieldByName("MEMO").AsString().size(), 5000u);
    EXPECT_EQ(m.FieldByName("WHEN").AsString(), "29.02.2024");
    EXPECT_TRUE(m.FieldByName("OK").AsBoolean());
    EXPECT_EQ(m.FieldByName("OK").AsString(), "True");
    EXPECT_THROW(m.FieldByName("WHEN").AsFloat(), EDBEngineError);
    EXPECT_THROW(m.FieldByName("PIC").AsInteger(), EDBEngineError);
}

TEST(DataSetScan, LongScansReportProgressAndCanBeAborted) {
    TMemTable t;
    t.FieldDefs().Add("N", TFieldType::ftInteger);
    t.Open();
    const int64_t total = 2 * TDataSet::kScanProgressStep + 10;
    for (int64_t i = 0; i < total; ++i) t.AppendRecord({TValue::Integer(i)});
    t.SetRecNo(5);
    std::vector<int64_t> reports;
    t.OnScanProgress = [&](TDataSet&, int64_t scanned, int64_t all) {
        EXPECT_EQ(all, total);
        reports.push_back(scanned);
    };
    EXPECT_TRUE(t.Locate("N", TValue::Integer(total - 1)));
    EXPECT_EQ(reports.size(), 2u);

    t.SetRecNo(5);
    t.OnScanProgress = [](TDataSet&, int64_t, int64_t) { throw EAbort(); };
    EXPECT_THROW(t.Locate("N", TValue::Integer(total - 1)), EAbort);
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 4);
    // The filter accepts only the last record: moving off record 5 reads everything after it.
    t.SetOnFilterRecord([total](TDataSet& ds) {
        return ds.FieldByName("N").AsInteger() == total - 1 || ds.FieldByName("N").AsInteger() == 4;
    });
    t.OnScanProgress = nullptr;
    t.SetFiltered(true);
    t.Locate("N", TValue::Integer(4));
    t.OnScanProgress = [](TDataSet&, int64_t, int64_t) { throw EAbort(); };
    EXPECT_THROW(t.Next(), EAbort);
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 4);
    EXPECT_FALSE(t.Eof());
}

}  // namespace
}  // namespace korvex
