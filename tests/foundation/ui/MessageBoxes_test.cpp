#include "foundation/ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "../../QtTestApp.h"

namespace korvex {
namespace {

struct TKindCase {
    TCaptionKind kind;
    const char* caption;
    QMessageBox::Icon icon;
};

TEST(MessageBoxes, CaptionAndIconFollowTheKind) {
    const TKindCase cases[] = {
        {TCaptionKind::Error, "Nastala chyba:", QMessageBox::Critical},
        {TCaptionKind::Warning, "Upozornění", QMessageBox::Warning},
        {TCaptionKind::Information, "Informace", QMessageBox::Information},
        {TCaptionKind::Question, "Souhlasíte?", QMessageBox::Question},
        {TCaptionKind::QuestionWarning, "Souhlasíte?", QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        auto box = MakeMessageBox(nullptr, "t", c.kind, QString(), TButtonSet::Ok);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(box->icon(), c.icon);
    }
    auto own = MakeMessageBox(nullptr, "t", TCaptionKind::Error, "Můj titulek", TButtonSet::Ok);
    EXPECT_EQ(own->windowTitle(), QString::fromUtf8("Můj titulek"));
    EXPECT_EQ(own->icon(), QMessageBox::NoIcon);
}

TEST(MessageBoxes, ButtonSetsHaveCzechCaptions) {
    struct TSetCase {
        TButtonSet set;
        QStringList captions;
    };
    const TSetCase cases[] = {
        {TButtonSet::Ok, {"&OK"}},
        {TButtonSet::OkCancel, {"&OK", QString::fromUtf8("&Zrušit")}},
        {TButtonSet::YesNo, {"&Ano", "&Ne"}},
        {TButtonSet::YesNoCancel, {"&Ano", "&Ne", QString::fromUtf8("&Zrušit")}},
        {TButtonSet::RetryCancel, {"&Znovu", QString::fromUtf8("&Zrušit")}},
        {TButtonSet::AbortRetryIgnore, {QString::fromUtf8("&Přerušit"), "&Znovu", "&Ignorovat"}},
    };
    for (const auto& c : cases) {
        auto box = MakeMessageBox(nullptr, "t", TCaptionKind::Question, QString(), c.set);
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        captions.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(captions, expected);
    }
    auto ari = MakeMessageBox(nullptr, "t", TCaptionKind::Error, QString(), TButtonSet::AbortRetryIgnore);
    EXPECT_EQ(static_cast<QAbstractButton*>(ari->defaultButton()), ari->button(QMessageBox::Retry));
}

TEST(MessageBoxes, AskYesNoWithWarningIconShowsQuestionCaption) {
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    test::OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(AskYesNo("Delete?", true));
    EXPECT_EQ(caption, QString::fromUtf8("Souhlasíte?"));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(MessageBoxes, EscapeAnswersCancelAndTopMostIsSet) {
    bool topMost = false;
    test::OnNextModal([&](QWidget* w) {
        topMost = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(AskYesNoCancel("Save?"), TBoxAnswer::Cancel);
    EXPECT_TRUE(topMost);

    test::OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(AskRetryCancel("Again?"));
    test::OnNextModal([](QWidget* w) {
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(ConfirmOkCancel("Go?"));
}

}  // namespace
}  // namespace korvex
