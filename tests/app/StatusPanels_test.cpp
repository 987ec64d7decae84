#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"

namespace korvex {
namespace {

using StatusPanels = test::WindowTest;

TEST_F(StatusPanels, AFilteredTableCountsTheRecordsTheFilterAccepts) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 10)});
    TTable& t = w->Table();
    EXPECT_EQ(w->StatusText(1), "10 R");
    t.SetOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("QTY").AsInteger() % 3 == 0; });
    t.SetFiltered(true);
    w->UpdateStatusPanels();
    EXPECT_EQ(w->StatusText(1), "4 R");  // 0, 3, 6, 9
    EXPECT_EQ(w->Grid()->Model().rowCount(), 4);
    EXPECT_EQ(t.RecNo(), 1);

    t.Last();
    t.Edit();  // counting now would post the record: the count stays
    EXPECT_EQ(w->StatusText(0), "E");
    EXPECT_EQ(w->StatusText(1), "4 R");
    EXPECT_TRUE(w->Menu().Post->isEnabled());
    t.Cancel();
    EXPECT_EQ(w->StatusText(0), "");
    EXPECT_FALSE(w->Menu().Post->isEnabled());
    EXPECT_EQ(t.FieldByName("QTY").AsInteger(), 9);
}

}  // namespace
}  // namespace korvex
