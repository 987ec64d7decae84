#include "foundation/ui/FDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "../../QtTestApp.h"

namespace korvex {
namespace {

int RunWithKeys(unsigned buttons, const std::function<void(QWidget*)>& keys) {
    test::OnNextModal(keys);
    TFDialog dialog;
    dialog.Prepare("Message", TFDialogKind::Confirmation, buttons);
    return dialog.exec();
}

TEST(FDialog, EscapePressesTheMostCautiousButton) {
    struct TCase {
        unsigned buttons;
        int expected;
    };
    const TCase cases[] = {
        {fbOK | fbCancel, mrCancel},     {fbYes | fbNo, mrNo},
        {fbRetry | fbIgnore, mrIgnore},  {fbYes | fbYesToAll | fbAll, mrYes},
        {fbOK, mrOk},                    {fbAbort | fbRetry | fbIgnore, mrAbort},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunWithKeys(c.buttons, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }),
                  c.expected);
}

TEST(FDialog, AltLetterPressesTheMnemonicButton) {
    EXPECT_EQ(RunWithKeys(fbYes | fbNo, [](QWidget* w) { QTest::keyClick(w, Qt::Key_N, Qt::AltModifier); }),
              mrNo);
    EXPECT_EQ(RunWithKeys(fbYes | fbNo | fbNoToAll,
                          [](QWidget* w) { QTest::keyClick(w, Qt::Key_O, Qt::AltModifier); }),
              mrNoToAll);
}

TEST(FDialog, TabWrapsAndArrowsStopAtTheEnds) {
    // Yes, No, Cancel: Tab from Yes twice reaches Cancel, a third wraps to Yes.
    EXPECT_EQ(RunWithKeys(fbYes | fbNo | fbCancel, [](QWidget* w) {
                  for (int i = 0; i < 3; ++i) QTest::keyClick(w, Qt::Key_Tab);
                  QTest::keyClick(w, Qt::Key_Return);
              }),
              mrYes);
    EXPECT_EQ(RunWithKeys(fbYes | fbNo | fbCancel, [](QWidget* w) {
                  QTest::keyClick(w, Qt::Key_Backtab);
                  QTest::keyClick(w, Qt::Key_Space);
              }),
              mrCancel);
    EXPECT_EQ(RunWithKeys(fbYes | fbNo, [](QWidget* w) {
                  for (int i = 0; i < 4; ++i) QTest::keyClick(w, Qt::Key_Right);
                  QTest::keyClick(w, Qt::Key_Return);
              }),
              mrNo);
    EXPECT_EQ(RunWithKeys(fbYes | fbNo, [](QWidget* w) {
                  QTest::keyClick(w, Qt::Key_Left);
                  QTest::keyClick(w, Qt::Key_Return);
              }),
              mrYes);
}

TEST(FDialog, MouseReleaseOffTheButtonPressesNothing) {
    TFDialog dialog;
    dialog.Prepare("Message", TFDialogKind::Warning, fbOK | fbCancel);
    dialog.show();
    const QRect ok = dialog.Buttons()[0].Rect;
    QTest::mousePress(&dialog, Qt::LeftButton, {}, ok.center());
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(dialog.isVisible());
    QTest::mousePress(&dialog, Qt::LeftButton, {}, ok.center());
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, ok.center());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
}

TEST(FDialog, LayoutFollowsTheRules) {
    TFDialog dialog;
    dialog.Prepare("", TFDialogKind::None, 0);
    ASSERT_EQ(dialog.Buttons().size(), 1u);
    EXPECT_EQ(dialog.Buttons()[0].Caption, "OK");
    dialog.LayOut();
    EXPECT_GE(dialog.Buttons()[0].Rect.width(), 56);
    EXPECT_GE(dialog.Buttons()[0].Rect.height(), 20);

    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    dialog.Prepare(QString("word ").repeated(400), TFDialogKind::Information, fbOK);
    dialog.LayOut();
    EXPECT_LE(dialog.width(), screenWidth / 2 + 200);
    EXPECT_GT(dialog.height(), 100);  // wrapped over many lines
    EXPECT_EQ(dialog.windowTitle(), "Information");
}

TEST(FDialog, CannotWriteWarningIsRememberedOnlyAfterNo) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("locked.db");
    QFile(path).open(QIODevice::WriteOnly);
    int shown = 0;
    auto answer = [&](int key) {
        test::OnNextModal([&, key](QWidget* w) {
            ++shown;
            QTest::keyClick(w, static_cast<Qt::Key>(key), Qt::AltModifier);
        });
    };
    answer(Qt::Key_Y);
    WarnCannotWrite(path);
    EXPECT_EQ(shown, 1);
    answer(Qt::Key_N);
    WarnCannotWrite(path);
    EXPECT_EQ(shown, 2);
    ASSERT_NE(DoNotWarnList(), nullptr);
    EXPECT_TRUE(DoNotWarnList()->contains("locked.db"));
    WarnCannotWrite(path);  // answered at once, without a dialog
    EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace korvex
