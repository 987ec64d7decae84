#include "app/MainHid.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "engine/Table.h"

namespace korvex {
namespace {

TEST(Cascade, SixteenPixelsAndBackInsideTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    struct TCase {
        QRect caller;
        QPoint expected;
    };
    const TCase cases[] = {
        {QRect(100, 100, 600, 400), QPoint(116, 116)},
        {QRect(670, 100, 600, 400), QPoint(680, 116)},  // right edge at the screen's
        {QRect(100, 390, 600, 400), QPoint(116, 400)},  // bottom edge likewise
        {QRect(0, 0, 1400, 900), QPoint(0, 0)},         // larger than the screen
    };
    for (const auto& c : cases) {
        const QRect r = CascadeGeometry(c.caller, screen);
        EXPECT_EQ(r.topLeft(), c.expected) << c.caller.x() << "," << c.caller.y();
        EXPECT_EQ(r.size(), c.caller.size());
    }
}

using StartUp = test::WindowTest;

TEST_F(StartUp, NoArgumentsGiveOneEmptyWindow) {
    TTableWindow* w = Start({});
    ASSERT_EQ(m_hid->Windows().size(), 1u);
    EXPECT_FALSE(w->Table().Active());
    EXPECT_EQ(w->SqlEditor()->toPlainText(), "/* title */\nselect * from \nwhere ");
    EXPECT_FALSE(w->RightPanelExpanded());
    EXPECT_EQ(w->StatusText(0), "?");
    EXPECT_FALSE(m_hid->Arguments().has_value());
}

TEST_F(StartUp, EachTableArgumentOpensAWindowOfItsOwn) {
    const QString a = test::MakeDbf(m_dir.path(), "first.dbf", 3);
    const QString b = test::MakeDbf(m_dir.path(), "second.dbf", 5);
    Start({a, b});
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    TTableWindow* w1 = m_hid->Windows()[0];
    TTableWindow* w2 = m_hid->Windows()[1];
    EXPECT_EQ(w1->FullPath(), a);
    EXPECT_EQ(w2->FullPath(), b);
    EXPECT_EQ(w2->geometry().topLeft() - w1->geometry().topLeft(), QPoint(16, 16));
    EXPECT_EQ(w2->windowTitle(), b + " [Korvex]");
    EXPECT_EQ(w2->StatusText(1), "5 R");
    EXPECT_EQ(w2->StatusText(2), "Table second.dbf ...");
    EXPECT_FALSE(m_hid->Arguments().has_value());
}

TEST_F(StartUp, DoubleDashIsAFileNameLikeAnyOther) {
    const QString x = test::MakeDbf(m_dir.path(), "-x.dbf", 1);
    QDir::setCurrent(m_dir.path());
    Start({"--", "-x.dbf"});
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    EXPECT_FALSE(m_hid->Windows()[0]->Table().Active());
    EXPECT_EQ(m_hid->Windows()[1]->FullPath(), x);
}

TEST_F(StartUp, TheLastWindowEndsTheProgram) {
    Start({});
    m_hid->Windows()[0]->NewTableWindow();
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    m_hid->Windows()[1]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m_hid->Closing());
    m_hid->Windows()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_hid->Windows().empty());
    EXPECT_TRUE(m_hid->Closing());
}

}  // namespace
}  // namespace korvex
