// TDBGridInplaceEdit: the edit box the data grid places over its current cell. Each time it
// is placed it takes its style from the column: plain, a button at its right end (ellipsis
// or the column's glyph; a click runs the grid's OnEditButtonClick), or a drop-down pick list
// of the column's PickList (TPopupListbox, Alt+Down). It offers type-ahead completion through
// the grid's OnTypeAhead and takes the field's edit mask. Enter and Escape go to the grid
// (moving on, undoing), the row and column keys hand the text back and let the grid move
// (leaving a row posts it). What the text does to the field is the grid's business (TDBGridP::WriteEdit).
// Owned by the grid's view; its list is owned by it. UI thread.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include "grid/EditMask.h"

namespace korvex {

class TColumn;
class TDBGridP;

// Where a glyph goes in a button's `box`: centred at its own size in each direction in which it
// is smaller, stretched to the box in each direction in which it is not.
QRect GlyphRect(const QSize& glyph, const QRect& box);

// The drop-down list of a pick-list column: a frameless window over everything that is shown
// without taking the focus; the editor sends it the keys while it is open. Typing searches it
// by prefix, the typed text growing while the keys come within two seconds of each other.
class TPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget* owner);

    static constexpr qint64 kSearchPause = 2000;  // ms between keys that starts a new search
    static constexpr int kSearchLimit = 32;
    QString SearchText;
    qint64 LastKeyTime = 0;  // ms on the list's clock (tests move it back)
    qint64 Now() const { return m_clock.elapsed(); }

signals:
    // A mouse button was released in the list: the list closes, taking the entry when the
    // pointer was inside.
    void MouseReleased(bool inside);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QElapsedTimer m_clock;
};

class TDBGridInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class TEditStyle { Plain, Button, PickList };

    TDBGridInplaceEdit(TDBGridP& grid, QWidget* parent);

    // Takes the style, glyph and read-only state from `column`, then the text, the field's edit
    // mask and the length limit (ignored under a mask).
    void UpdateContents(TColumn& column, const QString& text, const QString& editMask, int maxLength);
    TEditStyle EditStyle() const { return m_style; }
    const TEditMask& Mask() const { return m_mask; }
    int ButtonWidth() const { return m_style == TEditStyle::Plain ? 0 : m_buttonWidth; }
    QRect ButtonRect() const;

    // The pick list; nullptr until the first drop-down-style cell.
    TPopupListbox* PickList() const { return m_pickList; }
    bool ListVisible() const { return m_listVisible; }
    void DropDown();
    void CloseUp(bool accept);
    // The button's action: the grid's OnEditButtonClick.
    void ButtonClick();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool DropDownKey(QKeyEvent* event);
    void TextEdited();
    void StopTracking();
    void SetPressed(bool pressed);
    void PaintButton(QPainter& p) const;

    TDBGridP& m_grid;
    TColumn* m_column = nullptr;
    TEditStyle m_style = TEditStyle::Plain;
    TEditMask m_mask;
    TPopupListbox* m_pickList = nullptr;
    QPixmap m_glyph;  // the column's glyph for the button style, else none
    int m_buttonWidth = 0;
    bool m_listVisible = false, m_tracking = false, m_pressed = false;
    bool m_loading = false;
    bool m_typedOverSelection = false;  // the last key replaced selected text
    bool m_removingKey = false;         // the last key was Backspace, Delete or Enter
    bool m_completing = false;
};

}  // namespace korvex
