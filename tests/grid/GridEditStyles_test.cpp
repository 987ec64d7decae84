/*
 * Drives a grid and its in-place editor with simulated keys and mouse events and checks what the
 * editor shows, what its drop-down list does and which text ends up in the table. A typical test
 * sets up a column, opens the editor with Edit, sends input through Key or QTest, lets
 * EnterAndPost write the text and reads it back with Stored. Column settings are made before Edit,
 * because the editor takes its style when it is placed. The last test needs no grid: it checks the
 * translation of field masks on TEditMask alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/Field.h"
#include "engine/FieldText.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/EditMask.h"

namespace korvex {
namespace {

using TStyle = TDBGridInplaceEdit::TEditStyle;

// The order counts: from Praha, the last, one step up is Ostrava and Home is Brno, and a search
// for o has to meet Olomouc before Ostrava.
const QStringList kCities{"Brno", "Olomouc", "Ostrava", "Praha"};

// People (NAME, CITY, QTY) in a grid of customised columns; CITY offers the cities.
class GridEditStylesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = test::MakePeople(5);
        for (const char* name : {"NAME", "CITY", "QTY"}) m_grid.Columns().Add().SetFieldName(name);
        City().PickList = kCities;
        m_grid.resize(500, 300);
        m_grid.SetDataSet(m_table.get());
        m_grid.show();
        m_grid.activateWindow();
        // The focus checks need an active window. A fatal failure here makes the test framework
        // skip the test's body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_grid));
        m_grid.View()->setFocus();
    }
    TColumn& City() { return m_grid.Columns()[1]; }
    TDBGridInplaceEdit* Editor() { return m_grid.Editor(); }
    TPopupListbox* List() { return Editor() ? Editor()->PickList() : nullptr; }
    bool ListShown() { return List() && List()->isVisible() && Editor()->ListVisible(); }
    // Opens the editor on a column of the current record with F2, as a user does.
    void Edit(int column) {
        m_grid.SelectColumnIndex(column);
        QTest::keyClick(m_grid.View(), Qt::Key_F2);
        ASSERT_TRUE(m_grid.EditorShowing());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys for an open list go to the editor too, since it keeps the focus and passes them on.
        // The cast gives both branches one pointer type.
        QTest::keyClick(m_grid.EditorShowing() ? static_cast<QWidget*>(Editor()) : m_grid.View(), key, mods);
    }
    // Enter writes the text into the field and moves on to the next column; then the record
    // is posted where it stands.
    void EnterAndPost() {
        Key(Qt::Key_Return);
        m_grid.PostEdit();
    }
    // The stored value of a field of the record at a position, read past the edit buffer.
    std::string Stored(int64_t pos, int field) {
        // Positions count from 0, so Stored(0, 1) is the CITY of the first record. Asking the
        // driver shows whether the post arrived; the data set's field would show an unposted edit
        // as well.
        TRecord record;
        m_table->Driver()->ReadRecord(pos, record);
        return ValueToText(record.at(static_cast<size_t>(field)));
    }
    QString SelectedEntry() {
        // A list can have a current item that is not selected, so both are looked at; an empty
        // string means that no entry is chosen.
        const QListWidgetItem* item = List()->currentItem();
        return item && item->isSelected() ? item->text() : QString();
    }
    // The point of a data cell of the grid's view, `dx` pixels from its right edge.
    QPoint CellPoint(int row, int column, int dx) {
        // The rectangle is in the coordinates of the view's viewport, so mouse events at this
        // point must be sent to the viewport, not to the view.
        const QRect cell = m_grid.View()->visualRect(m_grid.Model().index(row, column));
        return QPoint(cell.right() - dx, cell.center().y());
    }
    // The grid and its open list as they stand on the screen (scripts/screenshots.sh).
    void PictureScreen(const QString& file) {
        QTest::qWait(300);
        // The list is a window of its own, placed in screen coordinates like the grid's frame, so
        // the picture is cut out of the screen; grabbing the grid would leave the list out.
        const QRect area = m_grid.frameGeometry().united(List()->geometry()).adjusted(-4, -4, 4, 4);
        EXPECT_TRUE(m_grid.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file));
    }
    std::unique_ptr<TMemTable> m_table;
    TDBGridP m_grid;
};

TEST_F(GridEditStylesTest, APickListIsAsHighAsItsEntriesUpToDropDownRows) {
    struct TCase {
        int entries;
        unsigned dropDownRows;
        int rowsShown;
    };
    // The rows shown are the smaller of the two numbers: 3 entries with room for 7 give 3 rows,
    // while 10 entries give 7 or, with DropDownRows at 4, just 4.
    for (const TCase c : {TCase{3, 7, 3}, TCase{10, 7, 7}, TCase{10, 4, 4}}) {
        SCOPED_TRACE(c.entries);
        QStringList entries;
        for (int i = 0; i < c.entries; ++i) entries << QString("City %1").arg(i);
        City().PickList = entries;
        City().DropDownRows = c.dropDownRows;
        Edit(1);
        EXPECT_EQ(Editor()->EditStyle(), TStyle::PickList);
        EXPECT_FALSE(Editor()->ButtonRect().isEmpty());
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(ListShown());
        EXPECT_EQ(List()->count(), c.entries);
        EXPECT_EQ(List()->height(), List()->sizeHintForRow(0) * c.rowsShown + 4);
        EXPECT_GE(List()->width(), Editor()->width());
        EXPECT_TRUE(Editor()->hasFocus()) << "the editor keeps the focus";
        EXPECT_EQ(SelectedEntry(), QString()) << "the field's value is none of the entries";
        // The first Escape closes the list and keeps the editor, the second closes the editor; the
        // next case needs both gone to open on its own entries.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(ListShown());
        Key(Qt::Key_Escape);
        EXPECT_FALSE(m_grid.EditorShowing());
    }
}

TEST_F(GridEditStylesTest, EnterTakesTheListsEntryIntoTheFieldAndEscapeLeavesIt) {
    struct TCase {
        const char* name;
        std::vector<Qt::Key> keys;  // in the open list
        bool altUp;                 // closed by Alt+Up instead of the last key
        std::string stored;
    };
    // The list opens on Praha, the last entry. Up goes to Ostrava, and Enter takes it; Escape
    // after the same step keeps Praha. In the third case Home goes to Brno and Alt+Up closes the
    // list, which takes the entry as Enter does.
    const TCase cases[] = {
        {"enter", {Qt::Key_Up, Qt::Key_Return}, false, "Ostrava"},
        {"escape", {Qt::Key_Up, Qt::Key_Escape}, false, "Praha"},
        {"alt+up", {Qt::Key_Home}, true, "Brno"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_table->First();  // N0 lives in Praha
        Edit(1);
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(ListShown());
        EXPECT_EQ(SelectedEntry(), "Praha") << "the entry of the field's value";
        for (Qt::Key k : c.keys) Key(k);
        if (c.altUp) Key(Qt::Key_Up, Qt::AltModifier);
        EXPECT_FALSE(ListShown());
        ASSERT_TRUE(m_grid.EditorShowing()) << "closing the list keeps the editor";
        EXPECT_EQ(Editor()->text().toStdString(), c.stored);
        EnterAndPost();
        EXPECT_FALSE(m_grid.EditorShowing());
        EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Stored(0, 1), c.stored);
        // The cases share one record, so Praha is put back for the next.
        m_table->Edit();
        m_table->FieldByName("CITY").SetAsString("Praha");
        m_table->Post();
    }
}

TEST_F(GridEditStylesTest, TypingInTheListSearchesByPrefixUntilTwoSecondsPass) {
    Edit(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ListShown());
    QTest::keyClicks(Editor(), "o");
    EXPECT_EQ(SelectedEntry(), "Olomouc");
    QTest::keyClicks(Editor(), "s");
    EXPECT_EQ(SelectedEntry(), "Ostrava") << "the two letters within two seconds";
    EXPECT_EQ(Editor()->text(), "Praha") << "the keys went to the list, not the text";
    // Setting the time of the last key back by one more than the pause stands in for waiting.
    // Without it the b would extend the search to osb, which no city starts with.
    List()->LastKeyTime -= TPopupListbox::kSearchPause + 1;
    QTest::keyClicks(Editor(), "b");
    EXPECT_EQ(SelectedEntry(), "Brno") << "after the pause a new search";
    if (const QString shot = qEnvironmentVariable("KORVEX_PICKLIST_SHOT"); !shot.isEmpty())
        PictureScreen(shot);
    // Clears the b, so that p starts a search of its own instead of making bp.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(List()->SearchText, QString());
    QTest::keyClicks(Editor(), "p");
    EXPECT_EQ(SelectedEntry(), "Praha");
    Key(Qt::Key_Return);
    EXPECT_EQ(Editor()->text(), "Praha");
}

TEST_F(GridEditStylesTest, AListThatWouldPassTheScreensBottomOpensAboveTheEditor) {
    const QRect screen = m_grid.screen()->geometry();
    for (const bool nearBottom : {false, true}) {
        SCOPED_TRACE(nearBottom);
        m_grid.move(screen.left(), nearBottom ? screen.bottom() - 50 : screen.top());
        QCoreApplication::processEvents();
        Edit(1);
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(ListShown());
        const QRect editor(Editor()->mapToGlobal(QPoint(0, 0)), Editor()->size());
        // QRect's bottom is top + height - 1, so one more is the first line below the editor. In
        // the other case the list's top lies its own height over the editor's top, so that the two
        // touch.
        const int expected = nearBottom ? editor.top() - List()->height() : editor.bottom() + 1;
        EXPECT_EQ(List()->geometry().top(), expected);
        Key(Qt::Key_Escape);
        Key(Qt::Key_Escape);
    }
}

TEST_F(GridEditStylesTest, ClickingTheListButtonOpensTheListAndAClickInTheListTakesTheEntry) {
    Edit(1);
    const QRect button = Editor()->ButtonRect();
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(ListShown());
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button.center());
    EXPECT_FALSE(ListShown()) << "a second click closes it";
    EXPECT_EQ(Editor()->text(), "Praha");
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(ListShown());
    QWidget* entries = List()->viewport();
    QTest::mouseClick(entries, Qt::LeftButton, {}, List()->visualItemRect(List()->item(0)).center());
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Editor()->text(), "Brno");
    EnterAndPost();
    EXPECT_EQ(Stored(0, 1), "Brno");
}

TEST_F(GridEditStylesTest, PressingTheArrowAndLettingGoOverAnEntryTakesIt) {
    Edit(1);
    QTest::mousePress(Editor(), Qt::LeftButton, {}, Editor()->ButtonRect().center());
    ASSERT_TRUE(ListShown());
    // The pointer goes down into the list with the button held; the list takes over there.
    const QPoint entry = List()->visualItemRect(List()->item(2)).center();
    // While the button is held the editor goes on getting the mouse, so the entry's place is
    // converted to the editor's coordinates, where it lies outside the editor.
    const QPoint inEditor = Editor()->mapFromGlobal(List()->viewport()->mapToGlobal(entry));
    // A move names no button as changed and the left one as held; the release below does the
    // reverse, with the left as changed and none as held.
    QMouseEvent move(QEvent::MouseMove, inEditor, Editor()->mapToGlobal(inEditor), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &move);
    EXPECT_EQ(SelectedEntry(), "Ostrava");
    QMouseEvent release(QEvent::MouseButtonRelease, entry, List()->viewport()->mapToGlobal(entry), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &release);
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Editor()->text(), "Ostrava");
}

TEST_F(GridEditStylesTest, OnEditKeyPressSeesEachCharacterFirstAndMayChangeOrDropIt) {
    m_grid.OnEditKeyPress = [](QChar& key) {
        // A null character drops the key. Of x-1x both x's go, the dash becomes an underscore and
        // the 1 passes, so _1 is added to Praha.
        if (key == QLatin1Char('x')) key = QChar();
        else if (key == QLatin1Char('-')) key = QLatin1Char('_');
    };
    City().PickList.clear();
    Edit(1);
    // F2 leaves the text selected; End lifts the selection, so the typing is appended instead of
    // replacing Praha.
    Key(Qt::Key_End);
    QTest::keyClicks(Editor(), "x-1x");
    EXPECT_EQ(Editor()->text(), "Praha_1");
    EnterAndPost();
    EXPECT_EQ(Stored(0, 1), "Praha_1");
}

TEST_F(GridEditStylesTest, TheEllipsisButtonRunsOnEditButtonClickByCtrlEnterAndByAClick) {
    int clicks = 0;
    m_grid.OnEditButtonClick = [&clicks] { ++clicks; };
    m_grid.Columns()[0].SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
    Edit(0);
    EXPECT_EQ(Editor()->EditStyle(), TStyle::Button);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(m_grid.EditorShowing());
    EXPECT_EQ(Editor()->text(), "N0") << "no character reached the editor";
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse) << "nor was anything posted";
    const QRect button = Editor()->ButtonRect();
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(clicks, 2);
    // Pressed on the button, released beside it: no click.
    QTest::mousePress(Editor(), Qt::LeftButton, {}, button.center());
    QTest::mouseMove(Editor(), QPoint(2, 2));
    QTest::mouseRelease(Editor(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 2);
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, QPoint(4, Editor()->height() / 2));
    EXPECT_EQ(clicks, 2) << "the text area is no button";
}

TEST_F(GridEditStylesTest, ACellButtonOfTheCurrentRowRunsOnEditButtonClick) {
    int clicks = 0;
    m_grid.OnEditButtonClick = [&clicks] { ++clicks; };
    struct TCase {
        const char* name;
        TColumnButtonStyle style;
        int row;
        int fromRight;  // pixels from the cell's right edge
        int clicks;
        Qt::MouseButton button = Qt::LeftButton;
    };
    // The glyph's button is a square at the right end of the cell, as wide as the row is high;
    // with cbsCell the whole cell is the button.
    const int side = m_grid.RowHeight();
    const TCase cases[] = {
        {"cell: anywhere", TColumnButtonStyle::cbsCell, 0, 40, 1},
        {"glyph: the square", TColumnButtonStyle::cbsGlyph, 0, side / 2, 1},
        {"glyph: beside it", TColumnButtonStyle::cbsGlyph, 0, side + 8, 0},
        {"no-edit glyph: the square", TColumnButtonStyle::cbsGlyphNoEdit, 0, 2, 1},
        {"cell: another row", TColumnButtonStyle::cbsCell, 2, 40, 0},
        {"cell: the right button presses without a click", TColumnButtonStyle::cbsCell, 0, 40, 0, Qt::RightButton},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_table->First();
        m_grid.SelectColumnIndex(0);
        clicks = 0;
        m_grid.Columns()[2].SetButtonStyle(c.style);
        QPixmap glyph(8, 8);
        glyph.fill(Qt::red);
        m_grid.Columns()[2].SetGlyph(glyph);
        const QPoint at = CellPoint(c.row, 2, c.fromRight);
        QTest::mousePress(m_grid.View()->viewport(), c.button, {}, at);
        // Row 0 is the current row, and a press on row 2 gives it no pressed look. The right mouse
        // button does give one, though no click follows.
        const bool onButton = c.style == TColumnButtonStyle::cbsCell || c.fromRight < side;
        EXPECT_EQ(m_grid.CellButtonDown(0, 2), c.row == 0 && onButton) << "the pressed look";
        QTest::mouseRelease(m_grid.View()->viewport(), c.button, {}, at);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(m_grid.CurrentColumnIndex(), 2);
        m_grid.View()->viewport()->grab();  // draws the button
    }
    // Pressed on the button and released off it: no click.
    m_table->First();
    clicks = 0;
    m_grid.Columns()[2].SetButtonStyle(TColumnButtonStyle::cbsCell);
    QTest::mousePress(m_grid.View()->viewport(), Qt::LeftButton, {}, CellPoint(0, 2, 20));
    EXPECT_TRUE(m_grid.CellButtonDown(0, 2));
    // Leaving the button lifts the pressed look while the mouse button is still down, and passing
    // over row 3 does not move the record.
    QTest::mouseMove(m_grid.View()->viewport(), CellPoint(3, 0, 20));
    EXPECT_FALSE(m_grid.CellButtonDown(0, 2));
    QTest::mouseRelease(m_grid.View()->viewport(), Qt::LeftButton, {}, CellPoint(3, 0, 20));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(m_table->RecNo(), 1) << "the press was the button's, the record stays";
}

TEST_F(GridEditStylesTest, TheEditorTakesItsStyleFromTheColumnEachTimeItIsPlaced) {
    struct TCase {
        TColumnButtonStyle style;
        bool pickList;
        TStyle editor;
    };
    // With cbsAuto the pick list decides between a list and a plain editor; the other styles
    // override it, so cbsNone is plain even with a list. cbsGlyphNoEdit and cbsCell leave the
    // editor plain too, although the cell itself has a button.
    const TCase cases[] = {
        {TColumnButtonStyle::cbsAuto, true, TStyle::PickList},
        {TColumnButtonStyle::cbsAuto, false, TStyle::Plain},
        {TColumnButtonStyle::cbsNone, true, TStyle::Plain},
        {TColumnButtonStyle::cbsEllipsis, true, TStyle::Button},
        {TColumnButtonStyle::cbsGlyph, false, TStyle::Button},
        {TColumnButtonStyle::cbsGlyphNoEdit, false, TStyle::Plain},
        {TColumnButtonStyle::cbsCell, true, TStyle::Plain},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        City().SetButtonStyle(c.style);
        City().PickList = c.pickList ? kCities : QStringList();
        Edit(1);
        EXPECT_EQ(Editor()->EditStyle(), c.editor);
        if (c.style == TColumnButtonStyle::cbsGlyph) {
            EXPECT_EQ(Editor()->ButtonWidth(), m_grid.RowHeight());
        }
        Editor()->grab();  // paints the button
        Key(Qt::Key_Escape);
    }
}

TEST_F(GridEditStylesTest, AnIncompleteMaskedTextIsRefusedWithTheMaskMessage) {
    struct TCase {
        const char* mask;
        const char* typed;
        std::string stored;  // empty: refused
    };
    // The second part of a mask tells whether literals are stored: typed 60200 is kept as 60200
    // with 0 and as 602 00 with 1. In the third case ab is raised to AB and the dash is filled in.
    // In the last, two required digits are missing, so the text is refused.
    const TCase cases[] = {
        {"000 00;0;_", "60200", "60200"},
        {"000 00;1;_", "60200", "602 00"},
        {"!>LL-00;1;_", "ab12", "AB-12"},
        {"000 00;0;_", "602", ""},
    };
    const std::string before = Stored(0, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mask);
        m_table->First();
        m_table->FieldByName("CITY").SetEditMask(c.mask);
        Edit(1);
        QTest::keyClick(Editor(), Qt::Key_Home);
        QTest::keyClicks(Editor(), c.typed);
        // Gives the text of the message box that the key brings up, or an empty string when none
        // comes, which tells refused from accepted.
        const QString boxText = test::PressClosingBox(Editor(), Qt::Key_Return);
        if (c.stored.empty()) {
            EXPECT_EQ(boxText, QString::fromUtf8("Chybná vstupní hodnota. Použijte klávesu Esc pro návrat k původnímu obsahu."));
            EXPECT_TRUE(m_grid.EditorShowing()) << "the text stays to be mended";
            EXPECT_EQ(Stored(0, 1), before);
            Key(Qt::Key_Escape);  // the typed text goes
            Key(Qt::Key_Escape);  // and the record's edit
            EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
        } else {
            EXPECT_EQ(boxText, QString());
            EXPECT_FALSE(m_grid.EditorShowing());
            m_grid.PostEdit();
            EXPECT_EQ(Stored(0, 1), c.stored);
            // Puts the first city back, because the refused case compares the stored value with
            // it.
            m_table->Edit();
            m_table->FieldByName("CITY").SetAsString(before);
            m_table->Post();
        }
    }
}

TEST_F(GridEditStylesTest, TypeAheadCompletesAndTheNextCharacterReplacesTheCompletion) {
    int offers = 0;
    // Offers the first entry that starts with the typed text, whatever its case; the text is
    // passed by reference, so assigning to it makes the completion.
    m_grid.OnTypeAhead = [&offers](TColumn& column, QString& text) {
        ++offers;
        for (const QString& entry : column.PickList)
            if (entry.startsWith(text, Qt::CaseInsensitive)) {
                text = entry;
                return;
            }
    };
    City().SetButtonStyle(TColumnButtonStyle::cbsNone);
    Edit(1);
    Key(Qt::Key_Delete);  // the selected text goes
    EXPECT_EQ(offers, 0) << "removing text offers nothing";
    QTest::keyClicks(Editor(), "o");
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(Editor()->text(), "Olomouc");
    EXPECT_EQ(Editor()->selectedText(), "lomouc");
    // The s replaces the selected lomouc and gives Os, which Ostrava would match, but no offer
    // follows. The t then extends the text without replacing a completion and gets one: Ost
    // becomes Ostrava.
    QTest::keyClicks(Editor(), "s");
    EXPECT_EQ(offers, 1) << "no new completion for the character that replaced one";
    EXPECT_EQ(Editor()->text(), "Os");
    QTest::keyClicks(Editor(), "t");
    EXPECT_EQ(offers, 2);
    EXPECT_EQ(Editor()->text(), "Ostrava");
    EnterAndPost();
    EXPECT_EQ(Stored(0, 1), "Ostrava");
}

// The editor's masks from field edit masks: what the editor is given, which texts are whole,
// and what reaches the field.
TEST(EditMaskTest, ReadsTheMaskAndWritesTheFieldsText) {
    struct TCase {
        const char* mask;
        const char* inputMask;
        const char* shown;
        bool complete;
        const char* fieldText;
    };
    // Required and optional digits swap signs: 0 in a field's mask is required and becomes 9,
    // while 9 is optional and becomes 0. That is why blanks leave 99:99 complete but not
    // 00/00/0000. An escaped semicolon does not end the mask, and a missing blank sign becomes an
    // underscore.
    const TCase cases[] = {
        {"", "", "", true, ""},
        {"00/00/0000;1;_", "99/99/9999;_", "01/02/2024", true, "01/02/2024"},
        {"00/00/0000;0;_", "99/99/9999;_", "01/02/2024", true, "01022024"},
        {"00/00/0000;1;_", "99/99/9999;_", "01/0_/2024", false, "01/0 /2024"},
        {"99:99;1; ", "00:00; ", "1 :  ", true, "1 :"},
        {"CC;1;*", "XX;*", " a", true, " a"},
        {"LL;1;*", "AA;*", " a", false, " a"},
        {"\\A\\;0;0", "\\A\\;9;_", "A;5", true, "5"},
        {">l<l<>a#_", ">a<a!n# ;_", "Ab1- ", true, "Ab1-"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mask);
        const TEditMask mask(QString::fromUtf8(c.mask));
        EXPECT_EQ(mask.InputMask(), QString::fromUtf8(c.inputMask));
        if (mask.Empty()) continue;
        EXPECT_EQ(mask.Complete(QString::fromUtf8(c.shown)), c.complete);
        // A blank inside the text becomes a space, as in 01/0 /2024, and trailing spaces are cut.
        // With 0 as the mask's second part the literals go as well, so 01/02/2024 gives 01022024.
        EXPECT_EQ(mask.FieldText(QString::fromUtf8(c.shown)), QString::fromUtf8(c.fieldText));
    }
}

}  // namespace
}  // namespace korvex
