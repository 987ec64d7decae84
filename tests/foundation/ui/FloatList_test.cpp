#include "foundation/ui/FloatList.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "../../QtTestApp.h"
#include "foundation/Errors.h"

namespace korvex {
namespace {

TEST(FloatList, EnterChoosesAndEscapeCancels) {
    TFloatList list;
    EXPECT_EQ(list.windowTitle(), "Seznam:");
    list.List()->addItems({"NAME", "CITY", "ZIP"});
    list.List()->setCurrentRow(1);
    test::OnNextModal([&](QWidget*) { QTest::keyClick(list.List(), Qt::Key_Return); });
    EXPECT_EQ(list.Pick(), 1);
    EXPECT_TRUE(list.List() != nullptr);  // hidden, not destroyed

    test::OnNextModal([&](QWidget*) { QTest::keyClick(list.List(), Qt::Key_Escape); });
    EXPECT_EQ(list.Pick(), -1);
    test::OnNextModal([&](QWidget* w) { w->close(); });
    EXPECT_THROW(list.Pick(true), EAbort);
}

TEST(FloatList, CloseCallbackRunsOnClose) {
    TFloatList list;
    int closed = 0;
    list.OnClose = [&](TFloatList* l) {
        EXPECT_EQ(l, &list);
        ++closed;
    };
    list.show();
    list.close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(list.result(), QDialog::Rejected);
}

TEST(FloatList, ClickToChooseOnItemsOnly) {
    TFloatList list;
    list.ClickToChoose = true;
    list.Capture = true;
    list.List()->addItems({"A", "B"});
    list.resize(120, 200);
    list.show();
    QWidget* viewport = list.List()->viewport();
    // Below the last item: the window stays open.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
    EXPECT_TRUE(list.isVisible());
    const QPoint second = list.List()->visualItemRect(list.List()->item(1)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_EQ(list.List()->currentRow(), 1);

    // Released outside the window with the capture on: cancelled.
    list.show();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(-400, -400));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Rejected);
}

TEST(FloatList, DoubleClickOnEmptyListDoesNothing) {
    TFloatList list;
    list.show();
    QTest::mouseDClick(list.List()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(list.isVisible());
}

}  // namespace
}  // namespace korvex
