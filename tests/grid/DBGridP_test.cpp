#include "grid/DBGridP.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "grid/DataSetModel.h"

namespace korvex {
namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = test::MakePeople(30);
        m_grid.resize(600, 300);
        m_grid.SetDataSet(m_table.get());
        m_grid.show();
    }
    QStringList ColumnNames() {
        QStringList names;
        for (int i = 0; i < m_grid.Columns().Count(); ++i) names << m_grid.Columns()[i].FieldName();
        return names;
    }
    std::unique_ptr<TMemTable> m_table;
    TDBGridP m_grid;
};

TEST_F(GridTest, DefaultColumnsFollowTheVisibleFields) {
    EXPECT_EQ(ColumnNames(), QStringList({"NAME", "CITY", "QTY", "DONE"}));
    EXPECT_FALSE(m_grid.Columns().Customized());
    m_table->FieldByName("CITY").SetVisible(false);
    m_grid.RequestLayout();
    EXPECT_EQ(ColumnNames(), QStringList({"NAME", "QTY", "DONE"}));
    m_table->Close();
    m_table->Open();  // new fields: every column rebuilt and bound to them
    EXPECT_EQ(ColumnNames(), QStringList({"NAME", "CITY", "QTY", "DONE"}));
    EXPECT_EQ(m_grid.Columns()[0].Field(), &m_table->Fields(0));
}

TEST_F(GridTest, CustomisedColumnsReplaceGeneratedOnes) {
    TColumn& city = m_grid.Columns().Add();
    city.SetFieldName("city");
    m_grid.RequestLayout();
    EXPECT_TRUE(m_grid.Columns().Customized());
    EXPECT_EQ(m_grid.Columns().Count(), 1);
    TColumn& missing = m_grid.Columns().Add();
    missing.SetFieldName("GONE");
    m_grid.RequestLayout();
    EXPECT_EQ(m_grid.Columns().Count(), 2);  // stays, empty
    EXPECT_EQ(m_grid.Model().FieldMap(), (std::vector<int>{1, -1}));
}

TEST_F(GridTest, ColumnAttributesAndDefaults) {
    TColumn& name = m_grid.Columns()[0];
    const int defaultWidth = name.DefaultWidth();
    name.SetWidth(defaultWidth);
    EXPECT_FALSE(name.Assigned(cvWidth));  // still follows the field
    name.SetWidth(defaultWidth + 10);
    EXPECT_TRUE(name.Assigned(cvWidth));
    EXPECT_EQ(name.Width(), defaultWidth + 10);

    TColumn& qty = m_grid.Columns()[2];
    qty.SetFixed(true);
    EXPECT_FALSE(qty.ShowFilter);
    qty.SetFixed(false);
    EXPECT_FALSE(qty.ShowFilter);

    name.Title().SetCaption(QString::fromUtf8("Jméno"));  // passed on to the field's label
    EXPECT_EQ(m_table->FieldByName("NAME").DisplayLabel(), "Jm\xe9no");
    EXPECT_EQ(name.Title().Caption(), QString::fromUtf8("Jméno"));
}

TEST_F(GridTest, LockedColumnsAndTitleLines) {
    m_grid.SetLockedCols(3);
    m_grid.Columns()[3].SetFixed(false);
    m_table->FieldByName("DONE").SetVisible(false);
    m_table->FieldByName("QTY").SetVisible(false);
    m_grid.RequestLayout();
    EXPECT_EQ(m_grid.LockedCols(), 1);

    const int h = QFontMetrics(m_grid.TitleFont()).height() + 4;
    m_grid.SetTitleLines(2);
    EXPECT_EQ(m_grid.TitleRowHeight(), h * 2 - 2 + 1);
    m_grid.SetTitleLines(0);  // ignored
    EXPECT_EQ(m_grid.TitleLines(), 2);
}

TEST_F(GridTest, CheckBoxStatesByFieldKind) {
    TColumn& done = m_grid.Columns()[3];
    TColumn& city = m_grid.Columns()[1];
    city.PickList = {"Praha", "Brno"};
    struct TCase {
        TColumn* column;
        TValue value;
        bool checked;
    };
    const TCase cases[] = {
        {&done, TValue::Boolean(true), true}, {&done, TValue::Boolean(false), false},
        {&done, TValue::Integer(2), true},    {&done, TValue::Integer(0), false},
        {&city, TValue::Text("Brno"), true},  {&city, TValue::Text("Praha"), false},
        {&city, TValue::Text("Plzen"), true}, {&city, TValue(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(m_grid.IsCheckedValue(*c.column, c.value), c.checked);
}

TEST_F(GridTest, KeysMoveTheRecordAndSkipFixedColumns) {
    m_grid.setFocus();
    QTest::keyClick(m_grid.View(), Qt::Key_Down);
    QTest::keyClick(m_grid.View(), Qt::Key_Down);
    EXPECT_EQ(m_table->RecNo(), 3);
    QTest::keyClick(m_grid.View(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m_table->RecNo(), 30);
    EXPECT_EQ(m_grid.Model().CurrentRow(), m_grid.Model().rowCount() - 1);
    m_grid.Columns()[1].SetFixed(true);
    QTest::keyClick(m_grid.View(), Qt::Key_Right);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 2);
    EXPECT_EQ(m_grid.CurrentField(), &m_table->Fields(2));
}

TEST(IntegralWidths, SpreadsFreeWidth) {
    struct TCase {
        std::vector<int> widths;
        std::vector<bool> autoSize;
        int free;
        std::vector<int> expected;
    };
    const std::vector<int> defaults{64, 64, 64};
    const TCase cases[] = {
        {{100, 50, 40}, {false, false, false}, 30, {100, 50, 70}},
        {{100, 50, 40}, {false, false, false}, -35, {100, 50, 64}},  // 5 pixels: default
        {{100, 50, 40}, {true, false, false}, 30, {130, 50, 40}},
        {{100, 50, 40}, {true, true, false}, 30, {120, 60, 40}},
        {{5, 5, 40}, {true, true, false}, 0, {5, 5, 40}},
        {{5, 5, 40}, {true, true, false}, 2, {64, 64, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntegralWidths(c.widths, c.autoSize, defaults, c.free), c.expected);
}

TEST(GridIndex, TitleClickSwitchesTheTableIndex) {
    TTable table;
    table.SetTableType("MEMORY");
    table.SetDatabaseName("grid_index_test");
    table.SetTableName("people.mem");
    table.FieldDefs().Add("ID", TFieldType::ftInteger);
    table.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    table.IndexDefs().Add("", "ID", {TIndexOption::ixPrimary});
    table.IndexDefs().Add("ByName", "NAME");
    table.CreateTable();
    table.Open();
    for (int i = 0; i < 5; ++i) table.AppendRecord({TValue::Integer(i), TValue::Text(std::string(1, char('e' - i)))});
    TDBGridP grid;
    grid.AcceptClickTitle = true;
    int switched = 0;
    grid.OnSwitchIndex = [&](TDataSet&) { ++switched; };
    grid.resize(400, 200);
    grid.SetDataSet(&table);
    grid.show();
    EXPECT_EQ(grid.IndexField, QStringList({"ID", "NAME"}));
    EXPECT_EQ(grid.IndexColumn(), 0);
    grid.TitleClick(1);
    EXPECT_EQ(table.IndexName(), "ByName");
    EXPECT_EQ(switched, 1);
    EXPECT_TRUE(grid.IsIndexColumn(1));
    table.First();
    EXPECT_EQ(grid.Model().index(0, 1).data().toString(), "a");
    grid.TitleClick(1);  // the same index: nothing switches
    EXPECT_EQ(switched, 1);
}

TEST(GridBigTable, OpensAndJumpsToTheEndWithTheWindowOnly) {
    auto table = test::MakePeople(20'000);
    TDBGridP grid;
    grid.resize(500, 300);
    grid.SetDataSet(table.get());
    grid.show();
    const int rows = grid.Model().rowCount();
    EXPECT_GT(rows, 3);
    EXPECT_LT(rows, 40);
    table->Last();
    EXPECT_EQ(grid.Model().Top(), 20'000 - grid.Model().WindowSize());
    EXPECT_EQ(grid.Model().index(grid.Model().CurrentRow(), 0).data().toString(), "N19999");
}

}  // namespace
}  // namespace korvex
