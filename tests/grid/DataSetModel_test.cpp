/*
 * Checks how a table model shows a data set through a sliding window of rows. The tests move,
 * edit, filter or close the table and read the result back through the model, which proves that
 * changes in the data set reach it without a call on the model itself. Beside the fixture's model
 * runs a tester that aborts the run when the model breaks Qt's rules for item models.
 */
#include "grid/DataSetModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/Table.h"
#include "grid/FilteredWalk.h"
#include "foundation/LittleEndian.h"

namespace korvex {
namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = test::MakePeople(100);
        m_model.SetDataSet(m_table.get());
        m_model.SetFieldMap({0, 1, 2, 3});
        m_model.SetWindowSize(10);
    }
    // The declaration order matters: members are destroyed from the last to the first, so the
    // tester goes before the model it watches, and the model before the table it points to.
    std::unique_ptr<TMemTable> m_table;
    TDataSetModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(DataSetModelTest, ShowsTheWindowAroundTheCurrentRecord) {
    EXPECT_EQ(m_model.rowCount(), 10);
    EXPECT_EQ(m_model.columnCount(), 4);
    EXPECT_EQ(m_model.index(0, 0).data().toString(), "N0");
    EXPECT_EQ(m_model.index(1, 1).data().toString(), "Brno");
    EXPECT_EQ(m_model.CurrentRow(), 0);

    // Rows count from 0: the last of 100 records is 99, and a window of 10 that ends there starts
    // at 90. Going back 20 gives record 79, above the window, so the top moves up just far enough
    // to show it in row 0.
    m_table->Last();
    EXPECT_EQ(m_model.Top(), 90);
    EXPECT_EQ(m_model.CurrentRow(), 9);
    EXPECT_EQ(m_model.index(9, 0).data().toString(), "N99");
    m_table->MoveBy(-20);
    EXPECT_EQ(m_model.Top(), 79);
    EXPECT_EQ(m_model.CurrentRow(), 0);
}

// The grid shows a binary blob as a placeholder naming its kind, never its bytes, and a value
// the driver could not read as marked; a text memo shows its text.
TEST(DataSetModelBlobTest, BinaryBlobsShowTheirKindAndUnreadableValuesAreMarked) {
    TMemTable t;
    const TFieldType types[] = {TFieldType::ftGraphic, TFieldType::ftParadoxOle, TFieldType::ftDBaseOle,
                                TFieldType::ftFmtMemo, TFieldType::ftBlob, TFieldType::ftMemo};
    for (const TFieldType type : types) t.FieldDefs().Add("F" + std::to_string(t.FieldDefs().Count()), type);
    t.Open();
    // The length is passed because the bytes start with a zero; without it the string would end
    // there and be empty.
    const std::string raw("\x00\xFFraw", 5);
    // The formatted memo gets its bytes as text, yet a placeholder is expected for it too: the
    // field's type decides, not the kind of value.
    t.AppendRecord({TValue::Bytes(raw), TValue::Bytes(raw), TValue::Bytes(raw), TValue::Text(raw), TValue::Bytes(raw),
                    TValue::Text("note")});
    t.AppendRecord({TValue(), TValue(), TValue(), TValue(), TValue::Unreadable("damaged"), TValue()});
    t.First();
    TDataSetModel model;
    model.SetDataSet(&t);
    model.SetFieldMap({0, 1, 2, 3, 4, 5});
    model.SetWindowSize(5);
    const QStringList first = {"(Graphic)", "(OLE)", "(General)", "(Formatted memo)", "(Binary)", "note"};
    const QStringList second = {"", "", "", "", "(Unreadable)", ""};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model.index(0, c).data().toString(), first[c]) << c;
        EXPECT_EQ(model.index(1, c).data().toString(), second[c]) << c;
    }
}

TEST_F(DataSetModelTest, FollowsEditsDeletesAndClose) {
    m_table->Edit();
    m_table->FieldByName("NAME").SetAsString("Edited");
    EXPECT_EQ(m_model.index(0, 0).data().toString(), "Edited");  // the edit buffer shows
    m_table->Post();
    m_table->Delete();
    EXPECT_EQ(m_model.RecordCount(), 99);
    EXPECT_EQ(m_model.index(0, 0).data().toString(), "N1");
    m_table->Close();
    EXPECT_EQ(m_model.rowCount(), 0);
}

TEST_F(DataSetModelTest, ScrollsWithoutMovingTheRecord) {
    // Rows 50 to 59 are now shown while the table stays on its first record, which lies outside
    // them, hence the -1. RecNo counts from 1.
    m_model.ScrollTo(50);
    EXPECT_EQ(m_model.index(0, 2).data().toString(), "50");
    EXPECT_EQ(m_model.CurrentRow(), -1);
    EXPECT_EQ(m_table->RecNo(), 1);
}

class FilteredModelTest : public DataSetModelTest {
protected:
    void SetUp() override {
        DataSetModelTest::SetUp();
        m_model.SetWindowSize(4);
        m_table->AfterScroll = [this](TDataSet&) { ++m_scrolls; };
        // QTY equals the record's number from 0, so records 0, 10 and so on to 90 pass: ten of the
        // hundred.
        m_table->SetOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("QTY").AsInteger() % 10 == 0; });
        m_table->SetFiltered(true);
    }
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < m_model.rowCount(); ++row) names << m_model.index(row, 0).data().toString();
        return names;
    }
    int m_scrolls = 0;
};

TEST_F(FilteredModelTest, ShowsOnlyAcceptedRecordsAndCountsThem) {
    EXPECT_TRUE(m_model.FilteredMode());
    EXPECT_EQ(Names(), (QStringList{"N0", "N10", "N20", "N30"}));
    EXPECT_EQ(m_model.RecordCount(), 4);  // the rows shown, not the table's 100
    EXPECT_EQ(m_model.CurrentRow(), 0);
    // Counting has to walk the table; the two checks after it make sure that the current record
    // and the begin flag are as before.
    EXPECT_EQ(CountAcceptedRecords(*m_table, {}), 10);
    EXPECT_EQ(m_table->FieldByName("NAME").AsString(), "N0");
    EXPECT_TRUE(m_table->Bof());

    m_table->SetFiltered(false);
    EXPECT_FALSE(m_model.FilteredMode());
    EXPECT_EQ(m_model.RecordCount(), 100);
    EXPECT_EQ(Names(), (QStringList{"N0", "N1", "N2", "N3"}));
}

TEST_F(FilteredModelTest, TheWindowFollowsTheRecordAndTheWalkIsNotSeen) {
    m_scrolls = 0;
    m_table->Last();
    EXPECT_EQ(Names(), (QStringList{"N60", "N70", "N80", "N90"}));
    EXPECT_EQ(m_model.CurrentRow(), 3);
    EXPECT_TRUE(m_table->Eof());  // the walk put the end flag back
    // MoveBy counts accepted records: two back from N90 is N70, still in the window, and three
    // more is N40, above its top N60.
    m_table->MoveBy(-2);
    EXPECT_EQ(Names(), (QStringList{"N60", "N70", "N80", "N90"}));  // the top row stays
    EXPECT_EQ(m_model.CurrentRow(), 1);
    m_table->MoveBy(-3);
    EXPECT_EQ(Names(), (QStringList{"N40", "N50", "N60", "N70"}));  // moved up: at the top
    EXPECT_EQ(m_model.CurrentRow(), 0);
    EXPECT_EQ(m_scrolls, 3);  // only the real moves

    m_table->Edit();
    m_table->FieldByName("NAME").SetAsString("Edited");
    EXPECT_EQ(m_model.index(0, 0).data().toString(), "Edited");
    m_table->Post();
    EXPECT_EQ(Names(), (QStringList{"Edited", "N50", "N60", "N70"}));
}

TEST(DataSetModel, ShortTableAndCzechText) {
    auto table = test::MakePeople(0);
    // The e of the second text is written \x65, because a plain e after \xe8 would be read as
    // another hex digit of that escape.
    table->AppendRecord({TValue::Text("\x8a\xed\x9a\x6b\x61"), TValue::Text("\xe8\x65sk\xfd")});
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(table.get());
    // A field number of -1 gives a column whose cells are empty.
    model.SetFieldMap({0, 1, -1});
    model.SetWindowSize(25);
    EXPECT_EQ(model.rowCount(), 1);
    // Bytes of the default code page (1250) shown as Unicode.
    EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8("Šíška"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8("český"));
    EXPECT_EQ(model.index(0, 2).data().toString(), QString());
    model.SetDataSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

// A dBASE table counts its records only by reading every deletion flag: the window is filled
// without that pass, and the exact count (for the scroll bar) follows once events are processed.
TEST(DataSetModel, LargeDBaseTableShowsRowsBeforeItIsCounted) {
    QTemporaryDir dir;
    TTable table;
    table.SetTableType("DBASE");
    table.SetDatabaseName(dir.path().toStdString() + "/");
    table.SetTableName("big.dbf");
    table.FieldDefs().Add("NO", TFieldType::ftInteger);
    table.CreateTable();
    table.Open();
    constexpr int kRecords = 20000;
    for (int i = 0; i < kRecords; ++i) table.AppendRecord({TValue::Integer(i)});
    table.Close();
    {  // every third record deleted, as another program would leave them
        QFile file(dir.filePath("big.dbf"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // A dBASE header keeps its own length at byte 8 and the record length at byte 10, both
        // little-endian. A record starts with its deletion flag, an asterisk for deleted, so
        // record i has its flag at header + i * length.
        const int header = GetLE16(bytes, 8);
        const int length = GetLE16(bytes, 10);
        for (int i = 0; i < kRecords; i += 3) bytes[header + i * length] = '*';
        file.seek(0);
        file.write(bytes);
    }
    // Rounded up, since record 0 is deleted too: 20002 / 3 gives 6667 deleted (0, 3 and so on to
    // 19998) and 13333 live. Record 19999 is among the live ones, which the check after Last()
    // relies on.
    const int live = kRecords - (kRecords + 2) / 3;
    table.Open();
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(&table);
    model.SetFieldMap({0});
    model.SetWindowSize(10);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.index(0, 0).data().toString(), "1");
    EXPECT_EQ(model.index(1, 0).data().toString(), "2");
    EXPECT_EQ(model.index(2, 0).data().toString(), "4");
    // Has to run before events are processed, as the count arrives with them; until then the model
    // gives a number below that of the live records.
    EXPECT_FALSE(table.KnownRecordCount().has_value());
    EXPECT_LT(model.RecordCount(), live);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.RecordCount(), live);
    table.Last();
    EXPECT_EQ(model.index(model.rowCount() - 1, 0).data().toString(), QString::number(kRecords - 1));
    EXPECT_EQ(model.CurrentRow(), model.rowCount() - 1);
}

}  // namespace
}  // namespace korvex
