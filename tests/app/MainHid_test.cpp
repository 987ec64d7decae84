/*
 * Covers the start of the windowed program: placing windows, turning arguments into windows,
 * ending with the last one, and the font the windows share. Start builds the hidden main form,
 * which creates the first window, and then runs the queued opens, so tests inspect m_hid and its
 * window list afterwards. The font tests write their settings before Start, because the main form
 * takes the shared font from there.
 */
#include "app/MainHid.h"

#include <gtest/gtest.h>

#include <QFontDialog>
#include <QMessageBox>
#include <QTest>
#include <QSettings>

#include "AppTestSupport.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"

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
        // The caller's corner moves by 16 each way and is then held inside the screen. For x = 670
        // that gives 686, but 686 + 600 passes 1280, so x becomes 680; for y = 390, 406 + 400
        // passes 800, so y becomes 400. A window larger than the screen ends at the corner 0,0 and
        // keeps its size.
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
    // The arguments hold no value once start-up has dealt with them, even when the list was empty.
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
    // The second window is cascaded from the first by the same 16 pixels as in the geometry test.
    EXPECT_EQ(w2->geometry().topLeft() - w1->geometry().topLeft(), QPoint(16, 16));
    EXPECT_EQ(w2->windowTitle(), b + " [Korvex]");
    EXPECT_EQ(w2->StatusText(1), "5 R");
    EXPECT_EQ(w2->StatusText(2), "Table second.dbf ...");
    EXPECT_FALSE(m_hid->Arguments().has_value());
}

TEST_F(StartUp, DoubleDashIsAFileNameLikeAnyOther) {
    const QString x = test::MakeDbf(m_dir.path(), "-x.dbf", 1);
    // Both arguments are relative names, so the current folder decides which files they mean; the
    // error text is expected to show the full path.
    QDir::setCurrent(m_dir.path());
    QString error;  // "--" names no file here: the open says so
    // Armed before Start, because the box can come up while the queued opens are being run.
    test::OnNextModal([&](QWidget* box) {
        error = static_cast<QMessageBox*>(box)->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Start({"--", "-x.dbf"});
    // Waits up to 50 x 20 ms, one second, for the box in case it appears after Start has returned.
    for (int i = 0; i < 50 && error.isEmpty(); ++i) QTest::qWait(20);
    EXPECT_NE(error.indexOf("does not exist: " + Path("--")), -1) << error.toStdString();
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    // The failed open leaves its window in place but empty, and does not stop the second argument
    // from being opened.
    EXPECT_FALSE(m_hid->Windows()[0]->Table().Active());
    EXPECT_EQ(m_hid->Windows()[1]->FullPath(), x);
}

TEST_F(StartUp, TheLastWindowEndsTheProgram) {
    Start({});
    m_hid->Windows()[0]->NewTableWindow();
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    m_hid->Windows()[1]->close();
    // A deferred delete is carried out by the event loop, which is not running here, so it is
    // delivered by hand before the state is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m_hid->Closing());
    m_hid->Windows()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_hid->Windows().empty());
    EXPECT_TRUE(m_hid->Closing());
}

// The callers use the result as a temporary. Its destructor writes pending changes out at the end
// of the statement, so a program started on the next line can read them.
QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quen", "Korvex");
}

TEST_F(StartUp, TheSharedFontIsReadFromTheSettingsOrChosenByName) {
    struct TCase {
        const char* stored;  // nullptr: no "Font" value
        QString family;
        int size;
        bool bold;
    };
    const QFont fallback = DefaultSharedFont();
    const TCase cases[] = {
        {"DejaVu Serif;11;238;-2147483640;bi", "DejaVu Serif", 11, true},
        {nullptr, fallback.family(), fallback.pointSize(), false},
        {"DejaVu Serif;11", fallback.family(), fallback.pointSize(), false},  // incomplete text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        if (c.stored) UserSettings().setValue("Font", c.stored);
        else UserSettings().remove("Font");
        TTableWindow* w = Start({});
        const QFont shared = m_hid->SharedFont();
        EXPECT_EQ(shared.family(), c.family);
        EXPECT_EQ(shared.pointSize(), c.size);
        EXPECT_EQ(shared.bold(), c.bold);
        EXPECT_EQ(w->Grid()->font().pointSize(), c.size);
        EXPECT_TRUE(w->Grid()->TitleFont().bold());
        // The loop needs a new main form for each stored text, so the windows are closed and the
        // form dropped here. The fixture's own TearDown then finds no form and returns at once.
        TearDown();
        m_hid.reset();
    }
}

TEST_F(StartUp, TheFontDialogStoresTheSharedFontForLaterWindows) {
    // A complete stored text gives the dialog a character set and a colour to carry over.
    UserSettings().setValue("Font", "DejaVu Sans;9;238;255;");
    TTableWindow* w = Start({});
    test::OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFontDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentFont(QFont("DejaVu Serif", 13));
        dialog->accept();
    });
    w->Menu().Font->trigger();
    // The character set and colour of the stored text are kept.
    EXPECT_TRUE(UserSettings().value("Font").toString().startsWith("DejaVu Serif;13;238;255;"))
        << UserSettings().value("Font").toString().toStdString();
    // The window already open takes the new font as well, not just those created later.
    EXPECT_EQ(w->Grid()->font().pointSize(), 13);
    TTableWindow* later = w->NewTableWindow();
    EXPECT_EQ(later->Grid()->font().family(), "DejaVu Serif");
}

}  // namespace
}  // namespace korvex
