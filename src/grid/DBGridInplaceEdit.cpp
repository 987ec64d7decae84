/*
 * Runs the edit box over the grid's current cell, with its optional button or drop-down list.
 * UpdateContents loads a cell and picks the style, and painting, mouse and keys then branch on
 * that style. A key goes to the open list first, then to the grid for moving or undoing, and last
 * to the line edit, whose textEdited signal starts the record's edit and the type-ahead. An entry
 * chosen in the list reaches the field through CloseUp and the grid's WriteEdit. UpdateContents
 * has to run before the list can open, since DropDown reads the column stored there.
 */
#include "grid/DBGridInplaceEdit.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <qdrawutil.h>

#include "engine/Field.h"
#include "grid/Columns.h"
#include "grid/DBGridP.h"

namespace korvex {

namespace {

// The frame round the text: each channel scaled and capped at 255.
QColor Shade(const QColor& c, double factor) {
    // The product is cut to a whole number before the cap: 100 * 1.3 gives 130, while 240 * 1.3 =
    // 312 becomes 255. A white base therefore stays white when lit.
    auto channel = [factor](int v) { return std::min(255, static_cast<int>(v * factor)); };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()));
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// Width and height are settled separately. A 16x16 glyph in a 20x12 box at (0, 0) gives (2, 0, 16,
// 12): centred across by (20 - 16) / 2, and squeezed to the box's height.
QRect GlyphRect(const QSize& glyph, const QRect& box) {
    QRect r = box;
    if (glyph.width() < box.width()) r = QRect(box.left() + (box.width() - glyph.width()) / 2, r.top(), glyph.width(), r.height());
    if (glyph.height() < box.height()) r = QRect(r.left(), box.top() + (box.height() - glyph.height()) / 2, r.width(), glyph.height());
    return r;
}

// --- TPopupListbox ---

TPopupListbox::TPopupListbox(QWidget* owner) : QListWidget(owner) {
    // A tool-tip window: over everything, never activated, so the editor keeps the keyboard.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // DropDown sizes the window from the height of row 0 alone, which holds only while the rows
    // are equally high.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Now() reads this clock, so it has to run before the first key arrives.
    m_clock.start();
    hide();
}

// The list never has the focus; its keys come from DropDownKey. Letters are handled here and
// accepted, so the base class's own keyboard search doesn't run on them as well.
void TPopupListbox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
        SearchText.clear();
        return QListWidget::keyPressEvent(event);
    }
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || (event->modifiers() & Qt::ControlModifier))
        return QListWidget::keyPressEvent(event);
    const qint64 now = Now();
    // "b" and then "e" within two seconds search for "be"; after a longer pause the "e" starts a
    // search of its own. At the length limit further letters are dropped, though they still renew
    // the time.
    if (now - LastKeyTime > kSearchPause) SearchText.clear();
    LastKeyTime = now;
    if (SearchText.size() < kSearchLimit) SearchText += text.at(0);
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(SearchText, Qt::CaseInsensitive)) {
            // The first match from the top wins. Without a match the current row stays, and the
            // letter remains part of the search text.
            setCurrentRow(i);
            break;
        }
    event->accept();
}

// The base class goes first so that the selection is settled before MouseReleased makes the editor
// read it in CloseUp. The position is mapped from global coordinates because the event's own are
// those of the viewport, not of the list.
void TPopupListbox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
    emit MouseReleased(rect().contains(mapFromGlobal(event->globalPosition().toPoint())));
}

// --- TDBGridInplaceEdit ---

TDBGridInplaceEdit::TDBGridInplaceEdit(TDBGridP& grid, QWidget* parent) : QLineEdit(parent), m_grid(grid) {
    setFrame(false);
    hide();
    // The first change of the text puts the record into edit state.
    connect(this, &QLineEdit::textEdited, this, [this] {
        // textEdited reports the user's changes and not setText, so loading a cell doesn't start
        // an edit. The record is put into edit state before type-ahead looks at the text.
        m_grid.BeginModify();
        TextEdited();
    });
}

// The column is kept by pointer and read again by DropDown and TextEdited, so it must live as long
// as the editor shows its cell. The order matters: the mask and the length limit have to be in
// force before the text is set.
void TDBGridInplaceEdit::UpdateContents(TColumn& column, const QString& text, const QString& editMask,
                                        int maxLength) {
    m_loading = true;
    m_column = &column;
    m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_glyph = QPixmap();
    switch (column.ButtonStyle()) {
        case TColumnButtonStyle::cbsEllipsis: m_style = TEditStyle::Button; break;
        case TColumnButtonStyle::cbsGlyph:
            m_style = TEditStyle::Button;
            m_glyph = column.Glyph();
            // A glyph button is as wide as a row is high, unlike the others, which take the width
            // of a scroll bar.
            m_buttonWidth = m_grid.RowHeight();
            break;
        case TColumnButtonStyle::cbsAuto:
            // An automatic column gets a list only when it has entries and may be changed;
            // otherwise it is a plain text cell.
            m_style = !column.PickList.isEmpty() && !column.ReadOnly() ? TEditStyle::PickList : TEditStyle::Plain;
            break;
        default: m_style = TEditStyle::Plain;  // the other buttons are the grid's, in the cell
    }
    // The list is made at the first cell that needs it and then kept for later cells, so its
    // signal is connected just once.
    if (m_style == TEditStyle::PickList && !m_pickList) {
        m_pickList = new TPopupListbox(this);
        connect(m_pickList, &TPopupListbox::MouseReleased, this, [this](bool inside) { CloseUp(inside); });
    }
    // The margin keeps the text clear of the button. ButtonWidth is 0 for the plain style, which
    // also removes the margin left by an earlier cell.
    setTextMargins(0, 0, ButtonWidth(), 0);
    setReadOnly(column.ReadOnly());
    m_mask = TEditMask(editMask);
    setInputMask(m_mask.InputMask());
    setMaxLength(m_mask.Empty() ? maxLength : 32767);
    // setText clears the modified flag, so a freshly loaded cell counts as unchanged.
    setText(text);
    m_typedOverSelection = m_removingKey = m_completing = false;
    m_loading = false;
    update();
}

// A plain editor gets an empty rectangle, which contains no point, so the mouse handlers needn't
// test the style first.
QRect TDBGridInplaceEdit::ButtonRect() const {
    if (m_style == TEditStyle::Plain) return {};
    return QRect(width() - m_buttonWidth, 0, m_buttonWidth, height());
}

// --- the list ---

void TDBGridInplaceEdit::DropDown() {
    if (m_listVisible || m_style != TEditStyle::PickList || !m_pickList || !m_column) return;
    TPopupListbox& list = *m_pickList;
    // The entries are copied afresh at each opening, so changes to the column's PickList show up
    // the next time.
    list.clear();
    list.addItems(m_column->PickList);
    list.setFont(font());
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    list.setPalette(pal);
    // sizeHintForRow gives -1 for an empty list, hence the lower limit of 1.
    const int rowHeight = std::max(1, list.sizeHintForRow(0));
    // DropDownRows is an upper limit, with 0 counted as 1. For 20 entries, a limit of 7 and rows
    // of 16 pixels, the list becomes 7 * 16 + 4 = 116 pixels high and makes room for a scroll bar.
    const int rows = std::min<int>(list.count(), static_cast<int>(std::max(1u, m_column->DropDownRows)));
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = std::max(widest, list.fontMetrics().horizontalAdvance(list.item(i)->text()) + 8);
    if (list.count() > rows) widest += list.verticalScrollBar()->sizeHint().width();
    list.resize(std::max(width(), widest + 2 * list.frameWidth()), rowHeight * rows + 4);
    list.SearchText.clear();
    // The entry of the field's value is selected; none when the field is null.
    const TField* field = m_grid.CurrentField();
    const int at = field && !field->IsNull() ? m_column->PickList.indexOf(m_grid.FieldText(*field)) : -1;
    list.setCurrentRow(at);
    if (at < 0) list.clearSelection();
    // Below the editor, or above it when it would pass the bottom of the screen.
    QPoint at2 = mapToGlobal(QPoint(0, height()));
    const QScreen* scr = screen();
    // QRect::bottom() is the last row inside the screen, hence the + 1. On a screen ending at
    // 1079, a list of 80 pixels placed at 1000 reaches 1080 and still fits below; one of 81 goes
    // above.
    if (scr && at2.y() + list.height() > scr->geometry().bottom() + 1)
        at2 = mapToGlobal(QPoint(0, -list.height()));
    list.move(at2);
    list.show();
    list.raise();
    m_listVisible = true;
    update();
    // The editor has to hold the focus while the list is open: it passes the keys on, and its
    // focusOutEvent closes the list.
    setFocus();
}

// Does nothing when the list is closed, so the focus and hide handlers can call it at any time.
// With `accept` false the choice is dropped.
void TDBGridInplaceEdit::CloseUp(bool accept) {
    if (!m_listVisible || !m_pickList) return;
    // The list's viewport may hold the mouse after a drag from the button; hiding it with the grab
    // in place would keep the mouse from other widgets.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    StopTracking();
    // A current row alone isn't a choice; it must be selected too. A list opened on a null or
    // unlisted value and closed untouched therefore writes nothing.
    const QListWidgetItem* chosen = m_pickList->currentRow() >= 0 && m_pickList->currentItem()->isSelected()
                                        ? m_pickList->currentItem()
                                        : nullptr;
    const QString value = chosen ? chosen->text() : QString();
    m_pickList->hide();
    m_listVisible = false;
    update();
    if (accept && chosen && !isReadOnly() && m_grid.BeginModify()) {
        setText(value);
        // setText has just cleared the modified flag, so it is set again before the text is
        // written back.
        setModified(true);
        if (m_grid.WriteEdit()) selectAll();
    }
}

void TDBGridInplaceEdit::ButtonClick() {
    if (m_style == TEditStyle::Button) m_grid.EditButtonClick();
}

// --- keys ---

bool TDBGridInplaceEdit::DropDownKey(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) {
        if (m_listVisible) CloseUp(true);
        else DropDown();
        return true;
    }
    if (!m_listVisible) return false;
    if ((IsEnter(key) || key == Qt::Key_Escape) && !alt) {
        CloseUp(IsEnter(key));
        return true;
    }
    QCoreApplication::sendEvent(m_pickList, event);
    return true;
}

bool TDBGridInplaceEdit::event(QEvent* event) {
    // Tab is the grid's key, not a move of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget's event handling would use Tab to move the focus before keyPressEvent saw it, so
        // it is caught here.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_style == TEditStyle::Button && IsEnter(key) && (event->modifiers() & Qt::ControlModifier)) {
        ButtonClick();
        return event->accept();
    }
    if (m_style == TEditStyle::PickList && DropDownKey(event)) return event->accept();
    // Set before the line edit handles the key, because TextEdited runs inside that call. Without
    // it, type-ahead would put back the characters Backspace has just removed.
    m_removingKey = key == Qt::Key_Backspace || key == Qt::Key_Delete || IsEnter(key);
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The grid's keys: Enter moves on (or closes the editor), Escape undoes.
            if (plain) {
                QCoreApplication::sendEvent(m_grid.View(), event);
                return event->accept();
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The grid moves; it writes the text back first and stays when that fails.
            if (m_grid.WriteEdit()) {
                // The editor is hidden before the key is passed on, so the grid moves with no
                // editor showing. A failed write leaves both the editor and its text in place.
                m_grid.HideEditor();
                QCoreApplication::sendEvent(m_grid.View(), event);
            }
            return event->accept();
        default: break;
    }
    QString text = event->text();
    // OnEditKeyPress may replace the typed character or clear it. A null character swallows the
    // key; a different one is passed to the line edit in a new event, since the original still
    // carries the old text.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && m_grid.OnEditKeyPress) {
        QChar typed = text.at(0);
        m_grid.OnEditKeyPress(typed);
        if (typed.isNull()) return event->accept();
        if (typed != text.at(0)) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(typed));
            m_typedOverSelection = hasSelectedText();
            return QLineEdit::keyPressEvent(&changed);
        }
    }
    // Read before the base class handles the key, as the selection is gone afterwards.
    m_typedOverSelection = hasSelectedText() && !text.isEmpty() && text.at(0).unicode() >= 32;
    QLineEdit::keyPressEvent(event);
}

// Type-ahead: the grid's OnTypeAhead may complete the text typed so far; the completed part
// is selected, so the next character replaces it.
void TDBGridInplaceEdit::TextEdited() {
    // m_completing keeps the handler from being called again if it changes the text itself. Under
    // a mask nothing is offered.
    const bool offer = !m_loading && !m_removingKey && m_mask.Empty() && m_grid.OnTypeAhead &&
                       !m_completing && m_column;
    if (offer && !m_typedOverSelection && hasFocus()) {
        const QString typed = text();
        if (!typed.isEmpty() && cursorPosition() == typed.size()) {
            QString offered = typed;
            m_completing = true;
            m_grid.OnTypeAhead(*m_column, offered);
            m_completing = false;
            // An offer counts only when it is longer than the typed text and begins with it,
            // ignoring case.
            if (offered != typed && offered.size() > typed.size() &&
                QString::compare(offered.left(typed.size()), typed, Qt::CaseInsensitive) == 0) {
                setText(offered);
                setModified(true);
                // The negative length selects backwards and leaves the cursor after the typed
                // part. For "Lo" completed to "London" this is setSelection(6, -4): "ndon" is
                // selected and the cursor stands at 2.
                setSelection(offered.size(), typed.size() - offered.size());
            }
        }
    }
    m_typedOverSelection = false;
}

// --- mouse ---

void TDBGridInplaceEdit::SetPressed(bool pressed) {
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    update(ButtonRect());
}

void TDBGridInplaceEdit::StopTracking() {
    m_tracking = false;
    SetPressed(false);
}

void TDBGridInplaceEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ButtonRect().contains(event->position().toPoint())) {
        if (m_listVisible) {
            CloseUp(false);
        } else {
            // Tracking starts before the list opens, so one press can be dragged from the button
            // straight into the list.
            m_tracking = true;
            SetPressed(true);
            if (m_style == TEditStyle::PickList) DropDown();
        }
        return event->accept();
    }
    QLineEdit::mousePressEvent(event);
}

void TDBGridInplaceEdit::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (!m_tracking) return QLineEdit::mouseMoveEvent(event);
    // The button rises when the pointer leaves it and sinks again when it returns, as long as the
    // mouse button is held.
    SetPressed(ButtonRect().contains(pos));
    if (m_listVisible && m_pickList->geometry().contains(event->globalPosition().toPoint())) {
        // The list takes over the press where the pointer entered it.
        StopTracking();
        QWidget* target = m_pickList->viewport();
        const QPoint local = target->mapFromGlobal(event->globalPosition().toPoint());
        // Qt keeps sending the moves of a held button to the widget that was pressed, so the
        // viewport has to grab the mouse. The press made up below starts its normal selection, and
        // the release then arrives in the list.
        target->grabMouse();
        QMouseEvent press(QEvent::MouseButtonPress, local, event->globalPosition(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    event->accept();
}

void TDBGridInplaceEdit::mouseReleaseEvent(QMouseEvent* event) {
    // Read before StopTracking clears it. A release away from the button finds false here and
    // triggers nothing.
    const bool wasPressed = m_pressed;
    if (!m_tracking) return QLineEdit::mouseReleaseEvent(event);
    StopTracking();
    if (m_style == TEditStyle::Button && event->button() == Qt::LeftButton && wasPressed) ButtonClick();
    event->accept();
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click on the button is swallowed, or the line edit would select
    // text.
    if (ButtonRect().contains(event->position().toPoint())) return event->accept();
    QLineEdit::mouseDoubleClickEvent(event);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* event) {
    CloseUp(false);
    QLineEdit::focusOutEvent(event);
}

void TDBGridInplaceEdit::hideEvent(QHideEvent* event) {
    CloseUp(false);
    QLineEdit::hideEvent(event);
}

// --- painting ---

void TDBGridInplaceEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    if (m_style != TEditStyle::Plain) PaintButton(p);
    // A one-pixel frame round the text area: lit at the right and bottom, shaded at the left
    // and top.
    const QRect text = rect().adjusted(0, 0, -ButtonWidth(), 0);
    const QColor base = palette().color(QPalette::Base);
    p.setPen(Shade(base, 1.3));
    p.drawLine(text.topRight(), text.bottomRight());
    p.drawLine(text.bottomLeft(), text.bottomRight());
    p.setPen(Shade(base, 0.7692308));
    // Drawn last, so the shaded lines own the top right and bottom left corners. The factor is
    // about 1 / 1.3; a white base gives 196.
    p.drawLine(text.topLeft(), text.topRight());
    p.drawLine(text.topLeft(), text.bottomLeft());
}

void TDBGridInplaceEdit::PaintButton(QPainter& p) const {
    const QRect r = ButtonRect();
    const QPalette& pal = palette();
    if (m_style == TEditStyle::PickList) {
        qDrawWinButton(&p, r, pal, m_pressed, &pal.brush(QPalette::Button));
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = r.adjusted(3, 3, -3, -3).translated(m_pressed ? 1 : 0, m_pressed ? 1 : 0);
        if (!m_pickList) arrow.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
        return;
    }
    // A raised button, flat while pressed.
    if (m_pressed) {
        p.fillRect(r, pal.brush(QPalette::Button));
        qDrawPlainRect(&p, r, pal.color(QPalette::Dark), 1);
    } else {
        qDrawWinButton(&p, r, pal, false, &pal.brush(QPalette::Button));
    }
    const int shift = m_pressed ? 1 : 0;
    if (!m_glyph.isNull()) {
        p.drawPixmap(GlyphRect(m_glyph.size(), r.adjusted(2, 2, -2, -2).translated(shift, shift)), m_glyph);
        return;
    }
    // The ellipsis: three black squares of side s.
    const int s = height() <= 7 ? 1 : height() / 8;
    const int a = m_buttonWidth / 2 + shift - 1;
    for (int dx : {-2 * s, 0, 2 * s}) p.fillRect(QRect(r.left() + a + dx, r.top() + a, s, s), Qt::black);
}

}  // namespace korvex
