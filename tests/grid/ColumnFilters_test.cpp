#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/DateText.h"
#include "engine/Table.h"
#include "foundation/CodePage.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/FilterInfo.h"
#include "grid/FilteredWalk.h"

namespace korvex {
namespace {

// NAME, QTY, DONE, DAY, PRICE in the code page 1250; record i holds kRows[i] (nulls as
// std::nullopt), so each case below names the records it must keep by their numbers.
struct TRow {
    const char* name;  // UTF-8; nullptr: null
    std::optional<int> qty;
    std::optional<bool> done;
    std::optional<int> day;  // of February 2003
    std::optional<double> price;
};
const TRow kRows[] = {
    {"abc", 12, true, 1, 1.5},          // 0
    {"ABCD", -12, false, 2, 2.5},       // 1
    {"AxC", 1, std::nullopt, std::nullopt, std::nullopt},  // 2
    {"BAC", std::nullopt, true, 1, 0},  // 3
    {nullptr, 0, false, 3, 4},          // 4
    {"Čeněk", 5, true, 4, 5},           // 5
    {"čáp", 6, false, 5, 6},            // 6
};

struct TCase {
    const char* filters;  // "FIELD=text" lines
    std::vector<int> kept;
};
const std::vector<int> kAll = {0, 1, 2, 3, 4, 5, 6};
const TCase kCases[] = {
    {"NAME=abc", {0, 1}},
    {"NAME=abc*", {0, 1}},
    {"NAME=a*c", {0, 1, 2}},
    {"NAME=*", {0, 1, 2, 3, 5, 6}},
    {"NAME=!*", {4}},
    {"NAME=!abc", {2, 3, 4, 5, 6}},
    {"NAME=!", kAll},
    {"NAME=\"  \"", kAll},
    {"NAME=č", {5, 6}},
    {"NAME=ČÁ*", {6}},
    {"NAME=*Á?", {6}},
    {"NAME=ж", {}},          // the code page has no such letter: nothing begins with it
    {"NAME=!ж", kAll},
    {"QTY= 12 ", {0}},
    {"QTY=-12", {1}},
    {"QTY=1-2", kAll},       // not a number: no filter
    {"QTY=x", kAll},
    {"QTY=0", {4}},          // a blank QTY is no 0
    {"QTY=!0", {0, 1, 2, 3, 5, 6}},
    {"DONE=a", {0, 3, 5}},
    {"DONE=N", {1, 4, 6}},   // a blank DONE is neither
    {"DONE=x", kAll},
    {"DAY=01.02.2003", {0, 3}},
    {"DAY=1. 2.2003", {0, 3}},
    {"DAY=01-02-2003", kAll},
    {"DAY=31.02.2003", kAll},
    {"PRICE=1.5", {0}},
    {"PRICE=2,5", {1}},
    {"PRICE=0", {3}},
    {"PRICE=1.5x", kAll},
    {"NAME=a\nQTY=1", {2}},  // two columns: both must pass
    {"name=\"a\"\"\"", {}},  // quoted, with a doubled quote inside
};

class ColumnFilters : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const bool paradox = std::string(GetParam()) == "PARADOX";
        m_table.SetTableType(GetParam());
        m_table.SetDatabaseName(m_dir.path().toStdString() + "/");
        m_table.SetTableName(paradox ? "people.db" : "people.dbf");
        m_table.CreateOptions().CodePage = 1250;
        m_table.FieldDefs().Add("NAME", TFieldType::ftString, 20);
        m_table.FieldDefs().Add("QTY", TFieldType::ftInteger);
        m_table.FieldDefs().Add("DONE", TFieldType::ftBoolean);
        m_table.FieldDefs().Add("DAY", TFieldType::ftDate);
        m_table.FieldDefs().Add("PRICE", TFieldType::ftFloat);
        m_table.CreateTable();
        m_table.Open();
        for (const TRow& r : kRows) {
            m_table.AppendRecord({r.name ? TValue::Text(FromUtf8(r.name, 1250)) : TValue(),
                                  r.qty ? TValue::Integer(*r.qty) : TValue(),
                                  r.done ? TValue::Boolean(*r.done) : TValue(),
                                  r.day ? TValue::Date(*ParseDate(std::to_string(*r.day) + ".02.2003", "dd.mm.yyyy"))
                                        : TValue(),
                                  r.price ? TValue::Float(*r.price) : TValue()});
        }
        m_grid.resize(600, 300);
        m_grid.SetDataSet(&m_table);
        m_grid.show();
        m_table.SetFiltered(true);
        m_grid.ActivateFilters(nullptr, true);
    }
    // The numbers of the records the dataset shows.
    std::vector<int> Kept() {
        std::vector<int> kept;
        for (m_table.First(); !m_table.Eof(); m_table.Next()) {
            const TValue& name = m_table.FieldByName("NAME").Value();
            for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
                const std::string bytes = kRows[i].name ? FromUtf8(kRows[i].name, 1250) : std::string();
                if ((name.IsNull() ? std::string() : name.AsBytes()) == bytes) kept.push_back(i);
            }
        }
        return kept;
    }

    QTemporaryDir m_dir;
    TTable m_table;
    TDBGridP m_grid;
};

TEST_P(ColumnFilters, EachTextKeepsTheRecordsItsFieldKindReadsFromIt) {
    for (const TCase& c : kCases) {
        m_grid.SetFilterTexts(QString::fromUtf8(c.filters));
        m_grid.ApplyFilters(true);
        EXPECT_EQ(Kept(), c.kept) << c.filters;
    }
    m_grid.SetFilterTexts(QString());
    m_grid.ApplyFilters(true);
    EXPECT_EQ(Kept(), kAll);
}

TEST_P(ColumnFilters, TheHostsOwnFilterRunsFirstAndStaysAfterwards) {
    m_grid.ActivateFilters(nullptr, false);
    m_table.SetOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("QTY").AsInteger() > 1; });
    m_table.SetFiltered(true);
    m_grid.ActivateFilters(nullptr, true);  // the table's filter becomes the grid's AuxFilter
    ASSERT_TRUE(m_grid.AuxFilter);
    m_grid.SetFilterTexts(QStringLiteral("NAME=*"));
    m_grid.ApplyFilters(true);
    EXPECT_EQ(Kept(), (std::vector<int>{0, 5, 6}));
    m_grid.ActivateFilters(nullptr, false);  // the table keeps its own filter, unfiltered
    EXPECT_FALSE(m_table.Filtered());
    m_table.SetFiltered(true);
    EXPECT_EQ(Kept(), (std::vector<int>{0, 5, 6}));
}

INSTANTIATE_TEST_SUITE_P(Formats, ColumnFilters, ::testing::Values("PARADOX", "DBASE"));

TEST(FilterMask, StarsAndQuestionMarks) {
    struct {
        const char* value;
        const char* mask;
        bool matches;
    } cases[] = {
        {"ABCD", "A*C*", true}, {"AXC", "A*C*", true}, {"BAC", "A*C*", false}, {"AC", "A*C*", true},
        {"ABC", "A?C*", true},  {"AC", "A?C*", false}, {"", "*", true},         {"AB", "A*B*C*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskMatches(c.value, c.mask), c.matches) << c.value << " " << c.mask;
}

// The filter row as a user meets it: typed into, committed, left.
class FilterRow : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = test::MakePeople(30);
        m_grid.resize(600, 300);
        m_grid.SetDataSet(m_table.get());
        m_grid.show();
        m_grid.OnFiltersChanged = [this](TColumn* column, bool post) {
            m_events.push_back((column ? column->FieldName() : QStringLiteral("-")) + (post ? "!" : ""));
        };
        m_grid.OnFilterEscape = [this](bool esc) { m_escapes.push_back(esc); };
        m_table->SetFiltered(true);
        m_grid.ActivateFilters(nullptr, true);
        m_grid.SetShowFilters(true);
    }
    // The records the filter keeps, counted.
    int64_t Shown() { return CountAcceptedRecords(*m_table, [](int64_t) {}); }
    QString RowText(int row) { return m_grid.Model().index(row, 0).data().toString(); }
    std::unique_ptr<TMemTable> m_table;
    TDBGridP m_grid;
    QStringList m_events;
    std::vector<bool> m_escapes;
};

TEST_F(FilterRow, ShowingItMakesItCurrentWithAnEditorOnTheCurrentColumn) {
    EXPECT_TRUE(m_grid.InFilterRow());
    ASSERT_TRUE(m_grid.FilterEditor());
    EXPECT_TRUE(m_grid.FilterEditor()->isVisible());
    EXPECT_EQ(m_grid.FilterEditor()->palette().color(QPalette::Base), m_grid.FilterColor);
    EXPECT_EQ(m_grid.View()->horizontalHeader()->height(), m_grid.TitleRowHeight() + m_grid.RowHeight());
}

TEST_F(FilterRow, SlowUpdateRefiltersOnEnterInstantOnEveryKey) {
    m_grid.SetFilterUpdate(TFilterUpdate::foFieldUpdate);
    QTest::keyClicks(m_grid.FilterEditor(), "N1");
    EXPECT_EQ(RowText(1), "N1");  // typed, not committed: the rows stay
    EXPECT_EQ(m_events, QStringList({"NAME", "NAME"}));
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Return);
    EXPECT_EQ(m_events.last(), "NAME!");
    EXPECT_EQ(RowText(1), "N10");
    EXPECT_EQ(Shown(), 11);  // N1, N10..N19
    EXPECT_TRUE(m_grid.InFilterRow());

    m_grid.SetFilterUpdate(TFilterUpdate::foInstantUpdate);
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_5);
    EXPECT_EQ(Shown(), 1);  // N15, before any Enter
    EXPECT_EQ(m_grid.FilterEditor()->cursorPosition(), 3);  // the caret stays while re-filtering
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Backspace);
    EXPECT_EQ(Shown(), 11);
}

TEST_F(FilterRow, TabMovesBetweenCellsThatAcceptFiltersAndDownOrEscapeLeave) {
    m_grid.AllFilters = false;
    m_grid.Columns()[1].ShowFilter = false;  // CITY
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Tab);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 2);  // QTY: CITY is skipped
    QTest::keyClicks(m_grid.FilterEditor(), "7");
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Down);
    EXPECT_FALSE(m_grid.InFilterRow());
    EXPECT_EQ(m_escapes, std::vector<bool>({false}));
    EXPECT_EQ(m_grid.Columns()[2].FilterText, "7");
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(m_table->FieldByName("QTY").AsInteger(), 7);

    m_grid.SetShowFilters(true);
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Escape);
    EXPECT_FALSE(m_grid.InFilterRow());
    EXPECT_EQ(m_escapes, std::vector<bool>({false, true}));
    EXPECT_EQ(Shown(), 1);  // leaving keeps the filter
}

TEST_F(FilterRow, LeftAndRightAtTheEndsOfTheTextMoveBetweenCells) {
    QTest::keyClicks(m_grid.FilterEditor(), "N");
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Left);  // inside the text: the caret moves
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_End);
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Right);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 1);
    EXPECT_EQ(m_events.last(), "NAME!");  // leaving the cell committed it
    QTest::keyClick(m_grid.FilterEditor(), Qt::Key_Left);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
    EXPECT_EQ(m_grid.FilterEditor()->text(), "N");
}

TEST_F(FilterRow, ACheckBoxColumnsFilterIsToggledByClickOrSpace) {
    m_grid.Columns()[3].SetCheckBox(true);  // DONE
    QHeaderView* header = m_grid.View()->horizontalHeader();
    const QPoint cell(header->sectionViewportPosition(3) + 5, m_grid.FilterRowTop() + 3);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 3);
    EXPECT_EQ(m_grid.Columns()[3].FilterText, "1");
    EXPECT_EQ(m_events.last(), "DONE!");
    EXPECT_EQ(Shown(), 10);  // 0, 3, .. 27
    QTest::keyClick(m_grid.View(), Qt::Key_Space);
    EXPECT_EQ(m_grid.Columns()[3].FilterText, "");
    EXPECT_EQ(Shown(), 30);
}

TEST_F(FilterRow, HidingTheRowLeavesItAndAClickOnDataLeavesItToo) {
    QTest::mouseClick(m_grid.View()->viewport(), Qt::LeftButton, {}, QPoint(10, m_grid.RowHeight() * 2 + 3));
    EXPECT_FALSE(m_grid.InFilterRow());
    EXPECT_EQ(m_escapes, std::vector<bool>({false}));
    m_grid.SetShowFilters(true);
    m_grid.SetShowFilters(false);
    EXPECT_FALSE(m_grid.InFilterRow());
    EXPECT_FALSE(m_grid.FilterEditor()->isVisible());
    EXPECT_EQ(m_grid.View()->horizontalHeader()->height(), m_grid.TitleRowHeight());
}

}  // namespace
}  // namespace korvex
