// The incremental search through the grid as a user meets it: typing in the read-only grid
// opens the box over the column and moves to the first record that begins with the text
// (letter case ignored through the table's code page 1250), Up and Down search again, Enter
// confirms or warns, Escape leaves; dates, numbers and text the code page cannot hold; in
// Paradox and dBASE tables, in the order of an index led by the searched column and in
// another order.
#include <gtest/gtest.h>

#include <QFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/DateUtil.h"
#include "engine/Table.h"
#include "engine/ValueOps.h"
#include "foundation/CodePage.h"
#include "grid/DBGridP.h"
#include "grid/IncSearch.h"
#include "grid/SearchText.h"

namespace korvex {
namespace {

std::string Cp(const QString& text) { return FromUtf8(text.toStdString(), 1250); }

struct TPerson {
    const char* name;
    int n;
    int year, month, day;
};

// In the order of N: novotný comes before Novák, Cerny before Černý.
const TPerson kPeople[] = {
    {"Adam", 90, 1999, 5, 5},    {"Cerny", 30, 2003, 2, 1},  {"Dvořák", 70, 1980, 1, 1},
    {"Novák", 50, 1975, 6, 30},  {"Nováček", 60, 2001, 1, 1}, {"novotný", 20, 1990, 3, 3},
    {"Kovář", 80, 1985, 4, 4},   {"Šimek", 40, 2010, 7, 7},   {"Černý", 42, 1960, 8, 8},
    {"Zeman", 10, 1970, 9, 9},
};

class IncSearchTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const bool paradox = Paradox();
        m_table.SetDatabaseName(m_dir.path().toStdString());
        m_table.SetTableName(paradox ? "people.db" : "people.dbf");
        m_table.SetTableType(GetParam());
        m_table.FieldDefs().Add("NAME", TFieldType::ftString, 20, paradox);
        m_table.FieldDefs().Add("N", TFieldType::ftInteger);
        m_table.FieldDefs().Add("BORN", TFieldType::ftDate);
        m_table.IndexDefs().Add(paradox ? "" : "NAME", "NAME", paradox ? TIndexOptions{TIndexOption::ixPrimary} : TIndexOptions{});
        m_table.IndexDefs().Add("N", "N", {});
        m_table.CreateOptions().CodePage = 1250;
        m_table.CreateTable();
        m_table.Open();
        for (const TPerson& p : kPeople)
            m_table.AppendRecord({TValue::Text(Cp(QString::fromUtf8(p.name))), TValue::Integer(p.n),
                                  TValue::Date(DaysFromCivil(p.year, p.month, p.day))});
        m_table.First();
        m_grid.resize(600, 300);
        m_grid.SetOptions(kDefaultGridOptions & ~dgEditing);
        m_grid.SetDataSet(&m_table);
        m_grid.show();
        m_grid.View()->setFocus();
        m_search.SetGrid(&m_grid);
        m_search.GridReadOnly = true;
        m_search.AutoTraverse = true;
    }
    bool Paradox() const { return std::string(GetParam()) == "PARADOX"; }
    void Order(bool byName) { m_table.SetIndexName(byName ? (Paradox() ? "" : "NAME") : "N"); }
    QString Name() const { return QString::fromStdString(ToUtf8(m_table.FieldByName("NAME").AsString(), 1250)); }
    // Types `text` as a keyboard would (letters beyond Latin-1 too).
    static void Keys(QWidget* target, const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_A, QString(c), Qt::NoModifier);
    }
    // Types `text`: its first character on the grid, the rest into the box it opened.
    void Type(const QString& text) {
        Keys(m_grid.View(), text.left(1));
        ASSERT_TRUE(m_search.Searching());
        Keys(m_search.Editor(), text.mid(1));
    }
    // Presses `key` in the box; the text of a message box that came of it, or empty.
    QString Press(Qt::Key key) { return test::PressClosingBox(m_search.Editor(), key); }

    QTemporaryDir m_dir;
    TTable m_table;
    TDBGridP m_grid;
    TIncSearch m_search;
};

TEST_P(IncSearchTest, TypingFindsTheFirstRecordOfTheOrderThatBeginsWithTheText) {
    struct TCase {
        const char* typed;
        const char* byName;  // the record reached in the order of NAME
        const char* byN;     // ... and in the order of N
        bool ok;
    };
    const TCase cases[] = {
        {"nov", "Novák", "novotný", true},
        {"NOVÁ", "Novák", "Novák", true},
        {"nová", "Novák", "Novák", true},
        {"nováč", "Nováček", "Nováček", true},
        {"novo", "novotný", "novotný", true},
        {"č", "Černý", "Černý", true},  // the code page's own case: č is Č
        {"c", "Cerny", "Cerny", true},  // typed changes never fold: Černý is not c
        {"šim", "Šimek", "Šimek", true},
        {"zem", "Zeman", "Zeman", true},
        {"x", "Adam", "Zeman", false},  // nothing: the record stays where it was
        {"adamx", "Adam", "Adam", false},
    };
    for (bool byName : {true, false}) {
        Order(byName);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(byName ? "NAME order: " : "N order: ") + c.typed);
            m_table.First();
            Type(QString::fromUtf8(c.typed));
            EXPECT_EQ(m_search.Editor()->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(Name(), QString::fromUtf8(byName ? c.byName : c.byN));
            EXPECT_EQ(m_search.ShowsOk(), c.ok);
            EXPECT_EQ(Press(Qt::Key_Escape), QString());
            EXPECT_FALSE(m_search.Searching());
        }
    }
}

TEST_P(IncSearchTest, TheBoxSitsOverTheColumnAndKeysSearchAgain) {
    Order(false);  // N: novotný, Šimek(40)... the matches of "n" are novotný, Novák, Nováček
    Type("n");
    auto* holder = m_grid.window()->findChild<QFrame*>(QStringLiteral("ISE_Holder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(m_search.Editor()->objectName(), "IS_Editor");
    EXPECT_TRUE(holder->isVisible());
    const QPoint column = m_grid.View()->viewport()->mapTo(m_grid.window(), QPoint(m_grid.View()->columnViewportPosition(0), 0));
    EXPECT_NEAR(holder->x(), column.x() + 1, 1);
    EXPECT_EQ(holder->geometry().bottom() + 1, std::max(holder->height(), m_grid.mapTo(m_grid.window(), QPoint(0, 0)).y() + 2));
    EXPECT_TRUE(m_grid.Options & dgAlwaysShowSelection);
    EXPECT_EQ(Name(), "novotný");
    EXPECT_EQ(Press(Qt::Key_Down), QString());
    EXPECT_EQ(Name(), "Novák");
    EXPECT_EQ(Press(Qt::Key_Down), QString());
    EXPECT_EQ(Name(), "Nováček");
    EXPECT_EQ(Press(Qt::Key_Down), QString());  // no further match: the record stays, the colours flash
    EXPECT_EQ(Name(), "Nováček");
    EXPECT_FALSE(m_search.ShowsOk());
    QTest::qWait(400);
    EXPECT_TRUE(m_search.ShowsOk());
    EXPECT_EQ(Press(Qt::Key_Up), QString());
    EXPECT_EQ(Name(), "Novák");
    // Enter on a record that begins with the text confirms and closes the box.
    bool confirmed = false;
    m_search.OnReturnClick = [&confirmed](TIncSearch&) { confirmed = true; };
    EXPECT_EQ(Press(Qt::Key_Return), QString());
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(m_search.Searching());
    EXPECT_FALSE(m_grid.Options & dgAlwaysShowSelection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_grid.window()->findChild<QFrame*>(QStringLiteral("ISE_Holder")), nullptr);
}

TEST_P(IncSearchTest, EnterOnTextThatIsNotFoundWarnsAndTheBoxStays) {
    Type("xy");
    EXPECT_EQ(Press(Qt::Key_Return), "\"xy\" - nenalezeno!");
    EXPECT_TRUE(m_search.Searching());
    // Deleting the last characters ends the search.
    QTest::keyClick(m_search.Editor(), Qt::Key_Backspace);
    EXPECT_TRUE(m_search.Searching());
    QTest::keyClick(m_search.Editor(), Qt::Key_Backspace);
    EXPECT_FALSE(m_search.Searching());
}

// A typed s against a current Šimek: the search finds nothing beginning with "si", but the
// current record matches under folding, so it counts as found; without folding it does not.
TEST_P(IncSearchTest, FoldingLetsTheCurrentRecordMatchAndDownFoldsEveryRecord) {
    Order(true);
    for (bool fold : {true, false}) {
        SCOPED_TRACE(fold);
        m_search.AutoConvert = fold;
        Type("Š");
        EXPECT_EQ(Press(Qt::Key_Return), QString());
        Type("si");
        EXPECT_EQ(Name(), "Šimek");
        EXPECT_EQ(m_search.ShowsOk(), fold);
        EXPECT_EQ(Press(Qt::Key_Escape), QString());
    }
    // Searching again folds every record: from Cerny, Down with "cer" reaches Černý.
    m_search.AutoConvert = true;
    Type("cer");
    EXPECT_EQ(Name(), "Cerny");
    EXPECT_EQ(Press(Qt::Key_Down), QString());
    EXPECT_EQ(Name(), "Černý");
    EXPECT_TRUE(m_search.ShowsOk());
}

TEST_P(IncSearchTest, DatesNumbersAndTextTheCodePageCannotHold) {
    Order(false);
    m_grid.SelectColumnIndex(2);  // BORN
    // Date mode: digits fill the box's mask; a two-digit year is 1950-2049.
    Type("010203");
    EXPECT_TRUE(m_search.DateMode());
    EXPECT_EQ(Name(), "Cerny");
    EXPECT_TRUE(m_search.ShowsOk());
    EXPECT_EQ(Press(Qt::Key_Return), QString());
    Type("31022003");
    EXPECT_EQ(Press(Qt::Key_Return), "\"31.02.2003\" - není správné datum!");
    EXPECT_TRUE(m_search.Searching());
    EXPECT_EQ(Press(Qt::Key_Escape), QString());
    // A number column looks for the number; Left on an empty box moves to it, but a box with
    // text moves only with Alt.
    m_grid.SelectColumnIndex(1);
    Type("42");
    EXPECT_EQ(Name(), "Černý");
    EXPECT_TRUE(m_search.ShowsOk());
    QTest::keyClick(m_search.Editor(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
    EXPECT_FALSE(m_search.ShowsOk());  // no NAME begins with "42"
    EXPECT_EQ(Press(Qt::Key_Escape), QString());
    // Text the table's code page lacks finds nothing, and the host is told.
    QString told;
    m_search.OnTextNotHeld = [&told](TIncSearch&, const QString& text) { told = text; };
    Type(QStringLiteral("жук"));
    EXPECT_FALSE(m_search.ShowsOk());
    EXPECT_EQ(told, QStringLiteral("жук"));
    EXPECT_EQ(Press(Qt::Key_Escape), QString());
}

TEST_P(IncSearchTest, WhatStartsASearchAndWhatDoesNot) {
    // F7 opens an empty box that stays open until the user types and empties it again.
    QTest::keyClick(m_grid.View(), Qt::Key_F7);
    ASSERT_TRUE(m_search.Searching());
    EXPECT_EQ(m_search.Editor()->text(), QString());
    QTest::keyClicks(m_search.Editor(), "z");
    EXPECT_EQ(Name(), "Zeman");
    QTest::keyClick(m_search.Editor(), Qt::Key_Backspace);
    EXPECT_FALSE(m_search.Searching());
    // The host may refuse typed keys; a record being edited is never searched; with editing
    // on a typed key is dropped and opens no editor.
    m_search.AllowHook = [](TIncSearch&, QChar key, bool& go) { go = key != QLatin1Char('q'); };
    QTest::keyClicks(m_grid.View(), "q");
    EXPECT_FALSE(m_search.Searching());
    m_search.AllowHook = nullptr;
    m_table.Edit();
    QTest::keyClicks(m_grid.View(), "a");
    EXPECT_FALSE(m_search.Searching());
    m_table.Cancel();
    m_grid.SetOptions(m_grid.Options | dgEditing);
    m_search.GridReadOnly = false;
    QTest::keyClicks(m_grid.View(), "a");
    EXPECT_FALSE(m_search.Searching());
    EXPECT_FALSE(m_grid.EditorShowing());
    EXPECT_EQ(m_table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Name(), "Zeman");
}

INSTANTIATE_TEST_SUITE_P(Formats, IncSearchTest, ::testing::Values("PARADOX", "DBASE"));

// The folding table of code page 1250 and the reading of typed dates.
TEST(SearchText, FoldingTableAndDates) {
    const TByteTable fold = AccentFoldTable(1250);
    const struct {
        const char* letter;
        char base;
    } folds[] = {{"á", 'a'}, {"Č", 'C'}, {"ď", 'd'}, {"ě", 'e'}, {"ľ", 'l'}, {"Ľ", 'L'}, {"ň", 'n'}, {"ř", 'r'},
                 {"Š", 'S'}, {"ť", 't'}, {"ů", 'u'}, {"Ý", 'Y'}, {"ž", 'z'}, {"ä", '\0'}, {"ß", '\0'}, {"€", '\0'}};
    for (const auto& f : folds) EXPECT_EQ(fold[static_cast<unsigned char>(Cp(QString::fromUtf8(f.letter))[0])], static_cast<unsigned char>(f.base)) << f.letter;
    EXPECT_EQ(fold['a'], 'a');
    const TByteTable foldUpper = FoldUpperTable(1250);
    EXPECT_EQ(foldUpper[static_cast<unsigned char>(Cp(QStringLiteral("ř"))[0])], 'R');
    // Letters outside the fold stay apart (ü is Ü, never ä): "Mü" does not find "Mäder".
    EXPECT_EQ(foldUpper[static_cast<unsigned char>(Cp(QStringLiteral("ü"))[0])], static_cast<unsigned char>(Cp(QStringLiteral("Ü"))[0]));
    EXPECT_FALSE(MappedStartsWith(Cp(QStringLiteral("Mäder")), Cp(QStringLiteral("Mü")), foldUpper));
    EXPECT_TRUE(MappedStartsWith(Cp(QStringLiteral("MÜLLER")), Cp(QStringLiteral("mül")), foldUpper));
    EXPECT_TRUE(MappedStartsWith(Cp(QStringLiteral("Dvořák")), "dvor", foldUpper));

    const QChar dot(QLatin1Char('.'));
    const struct {
        const char* text;
        int year, month, day;  // 0: no date
    } dates[] = {{"01.02.03", 2003, 2, 1}, {"01.02.", 2026, 2, 1}, {"1.2", 2026, 2, 1}, {"31.02.2003", 0, 0, 0},
                 {"01.02.50", 1950, 2, 1}, {"01.02.49", 2049, 2, 1}, {"0.02.2003", 0, 0, 0}, {"12", 0, 0, 0},
                 {"29.02.2004", 2004, 2, 29}, {"x1.02.2003", 2003, 2, 1}};
    for (const auto& d : dates) {
        const auto days = ReadSearchDate(QString::fromLatin1(d.text), dot, 2026);
        if (d.year == 0) EXPECT_FALSE(days) << d.text;
        else EXPECT_EQ(days, DaysFromCivil(d.year, d.month, d.day)) << d.text;
    }
}

}  // namespace
}  // namespace korvex
