#include "grid/GridView.h"

#include <algorithm>
#include <cstdint>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include "engine/DataSet.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"

namespace korvex {

// --- TGridView ---

TGridView::TGridView(TDBGridP& grid) : QTableView(&grid), m_grid(grid) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
    // Tab reaches keyPressEvent through event() below. Tab key navigation stays off: with it
    // the view turns every focus move into a Tab of its own (hiding a focused child is one).
    setTabKeyNavigation(false);
    setWordWrap(false);
}

// Tab and Shift+Tab go to the grid's Tab movement first; ignored there, they move the focus.
bool TGridView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            key->accept();
            keyPressEvent(key);
            if (key->isAccepted()) return true;
        }
    }
    return QTableView::event(event);
}

void TGridView::keyPressEvent(QKeyEvent* event) {
    if (m_grid.InFilterRow()) {
        if (m_grid.FilterRowKey(*event)) return event->accept();
        return event->ignore();
    }
    if (m_grid.HandleKey(*event)) return event->accept();
    const int col = m_grid.CurrentColumnIndex();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
        case Qt::Key_Space:
            if (col >= 0 && col < m_grid.Columns().Count() && m_grid.Columns()[col].CheckBox() &&
                m_grid.OnCheckClick) {
                m_grid.OnCheckClick(m_grid.Columns()[col]);
                break;
            }
            [[fallthrough]];
        default: {
            // Typing never opens the editor (the edit key, Ctrl+V, Shift+Insert and a click
            // on the current cell do): while editing is on a typed character is dropped.
            const QString text = event->text();
            const bool typing = !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\b')) && plain;
            if (typing && m_grid.TypingEdits && m_grid.ShowEditor(&text)) break;
            if (!typing || !m_grid.DropsTyping()) return event->ignore();
            break;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return event->ignore();
    }
    event->accept();
}

void TGridView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool left = event->button() == Qt::LeftButton;
    if (!index.isValid() || (!left && event->button() != Qt::RightButton)) return;
    if (m_grid.InFilterRow()) m_grid.LeaveFilterRow(false, false);
    const int current = m_grid.Model().CurrentRow();
    const bool onCurrentCell = index.row() == current && index.column() == m_grid.CurrentColumnIndex();
    if (!left) {
        // The right button presses the current row's cell button, nothing else.
        if (index.row() == current) m_grid.PressCellButton(current, index.column(), event->position().toPoint());
        return;
    }
    m_grid.MouseDownOnRow(index.row(), index.column(), event->modifiers());
    // A button is drawn in the current row only: a click that moved the row presses none.
    if (index.row() == current && m_grid.PressCellButton(current, index.column(), event->position().toPoint()))
        return;
    TColumn& column = m_grid.Columns()[index.column()];
    if (column.CheckBox()) {
        if (m_grid.OnCheckClick) m_grid.OnCheckClick(column);
    } else if (onCurrentCell) {
        m_grid.ShowEditor();  // a click on the cell that was current edits it
    }
}

void TGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) return;
    m_grid.ShowEditor();
    if (m_grid.OnDblClick) m_grid.OnDblClick();
}

void TGridView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_grid.CellButtonPressing()) return QTableView::mouseMoveEvent(event);
    m_grid.TrackCellButton(event->position().toPoint());
}

void TGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_grid.CellButtonPressing()) return QTableView::mouseReleaseEvent(event);
    m_grid.ReleaseCellButton(event->position().toPoint(), event->button());
}

// The wheel moves through records only while the dataset browses: a turn of it never posts
// or drops a record being edited.
void TGridView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int steps = event->angleDelta().y() / 120;
    TDataSet* dataSet = m_grid.DataSet();
    if (steps == 0 || !m_grid.LinkActive() || dataSet->State() != TDataSetState::dsBrowse) return;
    m_grid.MoveRecord(-steps);
}

void TGridView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void TGridView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The rows that fit and the width to distribute follow the viewport, which gets its size
    // after the grid has had its own resize.
    m_grid.ViewResized();
}

// --- TGridTitleHeader ---

TGridTitleHeader::TGridTitleHeader(TDBGridP& grid) : QHeaderView(Qt::Horizontal), m_grid(grid) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize TGridTitleHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(m_grid.TitleRowHeight());
    return size;
}

void TGridTitleHeader::paintSection(QPainter* painter, const QRect& full, int logical) const {
    if (logical < 0 || logical >= m_grid.Columns().Count()) return;
    QRect rect = full;
    if (m_grid.ShowFilters()) {
        QRect filter = full;
        filter.setTop(full.top() + m_grid.FilterRowTop());
        PaintFilterCell(*painter, filter, logical);
        rect.setBottom(filter.top() - 1);
        if (!(m_grid.Options & dgTitles)) return;
    }
    const TColumn& column = m_grid.Columns()[logical];
    const bool isIndex = m_grid.IsIndexColumn(logical);
    const bool threeD = (m_grid.Options & dgColLines) && (m_grid.Options & dgRowLines);
    painter->save();
    painter->fillRect(rect, column.Title().Color());
    QRect text = rect.adjusted(2, 1, -2, -1);
    // The index column looks pressed: its caption moves down and right by one pixel.
    if (isIndex && m_grid.AcceptClickTitle) text.translate(1, 1);
    QFont font = isIndex && m_grid.AcceptClickTitle ? m_grid.ClickTitleFont : column.Title().Font();
    painter->setFont(font);
    painter->setPen(isIndex && m_grid.AcceptClickTitle ? m_grid.ClickTitleColor
                                                       : palette().color(QPalette::ButtonText));
    QString caption = column.Title().Caption();
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (m_grid.TitleLines() > 1 && caption.contains(QLatin1Char('~'))) {
        caption.replace(QLatin1Char('~'), QLatin1Char('\n'));
        flags = Qt::AlignVCenter | Qt::TextWordWrap;
    }
    switch (column.Title().Alignment()) {
        case TColumnAlignment::Right: flags |= Qt::AlignRight; break;
        case TColumnAlignment::Center: flags |= Qt::AlignHCenter; break;
        case TColumnAlignment::Left: flags |= Qt::AlignLeft; break;
    }
    painter->drawText(text, flags, caption);
    if (m_grid.AcceptClickTitle && column.Field() &&
        m_grid.IndexField.contains(column.FieldName(), Qt::CaseInsensitive))
        PaintMarker(*painter, text, logical, isIndex);
    if (threeD)
        qDrawShadePanel(painter, rect, palette(), isIndex && m_grid.AcceptClickTitle, 1);
    painter->restore();
}

void TGridTitleHeader::PaintFilterCell(QPainter& p, const QRect& rect, int logical) const {
    const TColumn& column = m_grid.Columns()[logical];
    p.save();
    p.fillRect(rect, m_grid.FilterColor);
    p.setPen(palette().color(QPalette::WindowText));
    if (column.CheckBox()) {
        QStyleOptionButton box;
        box.rect = QRect(0, 0, 13, 13);
        box.rect.moveCenter(rect.center());
        box.state = QStyle::State_Enabled | (column.FilterText.isEmpty() ? QStyle::State_Off : QStyle::State_On);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    } else {
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        switch (column.Alignment()) {
            case TColumnAlignment::Right: flags |= Qt::AlignRight; break;
            case TColumnAlignment::Center: flags |= Qt::AlignHCenter; break;
            case TColumnAlignment::Left: flags |= Qt::AlignLeft; break;
        }
        p.setFont(m_grid.font());
        p.drawText(rect.adjusted(2, 0, -2, 0), flags, column.FilterText);
    }
    // A raised frame: lighter at the bottom and right, darker at the top and left.
    const auto scaled = [](const QColor& c, double f) {
        return QColor(std::min(255, int(c.red() * f)), std::min(255, int(c.green() * f)),
                      std::min(255, int(c.blue() * f)));
    };
    const QColor light = scaled(m_grid.FilterColor, 1.3), dark = scaled(m_grid.FilterColor, 0.7692308);
    p.setPen(dark);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    p.setPen(light);
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.restore();
}

bool TGridTitleHeader::InFilterZone(const QPoint& pos) const {
    return m_grid.ShowFilters() && pos.y() >= m_grid.FilterRowTop();
}

void TGridTitleHeader::mousePressEvent(QMouseEvent* event) {
    if (!InFilterZone(event->position().toPoint())) return QHeaderView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_grid.FilterCellClicked(logicalIndexAt(event->position().toPoint()));
}

void TGridTitleHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (!InFilterZone(event->position().toPoint())) return QHeaderView::mouseReleaseEvent(event);
}

void TGridTitleHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!InFilterZone(event->position().toPoint())) return QHeaderView::mouseDoubleClickEvent(event);
}

void TGridTitleHeader::PaintMarker(QPainter& p, const QRect& rect, int column, bool isIndex) const {
    const TColumn& c = m_grid.Columns()[column];
    const int right = rect.right(), middle = rect.center().y();
    const QColor markColor = isIndex ? m_grid.ClickTitleColor : palette().color(QPalette::ButtonText);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (c.TitleClickStyle() == TTitleClickStyle::tcsDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(markColor);
        p.drawEllipse(QRect(QPoint(right - 8, middle - 2), QPoint(right - 4, middle + 2)));
        return;
    }
    const bool down = c.TitleClickStyle() == TTitleClickStyle::tcsDown3;
    QPainterPath path;
    const int top = middle - 3, bottom = middle + 3, left = right - 12, tip = right - 1;
    const int mid = (left + tip) / 2;
    if (down) {
        path.moveTo(left, top);
        path.lineTo(tip, top);
        path.lineTo(mid, bottom);
    } else {
        path.moveTo(left, bottom);
        path.lineTo(tip, bottom);
        path.lineTo(mid, top);
    }
    path.closeSubpath();
    p.fillPath(path, isIndex ? m_grid.ClickTitleColor : m_grid.FixedColor);
    p.setPen(m_grid.FixedColor.darker(150));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// --- TGridIndicator ---

TGridIndicator::TGridIndicator(TDBGridP& grid) : QHeaderView(Qt::Vertical), m_grid(grid) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setMinimumSectionSize(1);
}

QSize TGridIndicator::sizeHint() const { return QSize(11, QHeaderView::sizeHint().height()); }

void TGridIndicator::mousePressEvent(QMouseEvent* event) {
    m_grid.View()->setFocus(Qt::MouseFocusReason);
    const int row = logicalIndexAt(event->position().toPoint());
    if (row >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        m_grid.MouseDownOnRow(row, -1, event->modifiers());
}

void TGridIndicator::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    painter->save();
    painter->fillRect(rect, m_grid.FixedColor);
    if ((m_grid.Options & dgColLines) && (m_grid.Options & dgRowLines))
        qDrawShadePanel(painter, rect, palette(), false, 1);
    TDataSet* dataSet = m_grid.DataSet();
    const bool current = dataSet && logical == m_grid.Model().CurrentRow();
    const bool selected = dataSet && m_grid.RowSelected(logical);
    // The glyph sits at the right of the cell, vertically centred.
    const int x = rect.right() - 7, y = rect.center().y();
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    const bool browsing = dataSet && dataSet->State() == TDataSetState::dsBrowse;
    if (selected && (!current || browsing)) {
        // The dots of a selected record; the current one keeps a small arrow beside them.
        painter->drawEllipse(QPoint(current ? x - 1 : x + 2, y), 2, 2);
        if (current) {
            const QPoint arrow[] = {QPoint(x + 2, y - 3), QPoint(x + 5, y), QPoint(x + 2, y + 3)};
            painter->drawPolygon(arrow, 3);
        }
    } else if (current) {
        switch (dataSet->State()) {
            case TDataSetState::dsEdit:
                painter->drawLine(x + 2, y - 4, x + 2, y + 4);
                painter->drawLine(x, y - 4, x + 4, y - 4);
                painter->drawLine(x, y + 4, x + 4, y + 4);
                break;
            case TDataSetState::dsInsert:
                painter->drawLine(x, y, x + 5, y);
                painter->drawLine(x + 2, y - 3, x + 2, y + 3);
                painter->drawLine(x, y - 2, x + 4, y + 2);
                painter->drawLine(x, y + 2, x + 4, y - 2);
                break;
            default: {
                const QPoint arrow[] = {QPoint(x, y - 4), QPoint(x + 4, y), QPoint(x, y + 4)};
                painter->drawPolygon(arrow, 3);
            }
        }
    }
    painter->restore();
}

// --- TGridDelegate ---

TGridDelegate::TGridDelegate(TDBGridP& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (index.column() >= m_grid.Columns().Count()) return;
    const TColumn& column = m_grid.Columns()[index.column()];
    const bool currentRow = index.row() == m_grid.Model().CurrentRow();
    const bool focused = m_grid.View()->hasFocus() || (m_grid.Options & dgAlwaysShowSelection);
    const bool selected = currentRow && index.column() == m_grid.CurrentColumnIndex();
    const bool highlighted =
        (selected && focused && !(m_grid.Options & dgRowSelect)) || m_grid.RowSelected(index.row());
    QColor background = column.Color(), foreground = option.palette.color(QPalette::Text);
    QFont font = column.Font();
    if (column.Fixed()) {
        background = m_grid.FixedColor;
        foreground = option.palette.color(QPalette::ButtonText);
    } else if (highlighted || (currentRow && (m_grid.Options & dgRowSelect) && focused)) {
        background = m_grid.CursorColor;
        foreground = m_grid.CursorColorText;
        font = m_grid.SelectFont;
    } else if (currentRow) {
        background = m_grid.CursorLineColor;
        foreground = m_grid.CursorLineColorText;
    }
    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, background);
    if (column.CheckBox() && column.Field()) {
        const TValue* value = m_grid.Model().ValueAt(index.row(), index.column());
        PaintCheckBox(*painter, cell, value && m_grid.IsCheckedValue(column, *value));
    } else if (currentRow && TDBGridP::HasCellButton(column)) {
        PaintCellButton(*painter, column, cell, index.data(Qt::DisplayRole).toString(), foreground,
                        m_grid.CellButtonDown(index.row(), index.column()));
    } else {
        painter->setFont(font);
        painter->setPen(foreground);
        int align = Qt::AlignVCenter;
        switch (column.Alignment()) {
            case TColumnAlignment::Right: align |= Qt::AlignRight; break;
            case TColumnAlignment::Center: align |= Qt::AlignHCenter; break;
            case TColumnAlignment::Left: align |= Qt::AlignLeft; break;
        }
        painter->drawText(cell.adjusted(2, 0, -3, 0), align | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        if (column.Fixed()) qDrawShadePanel(painter, cell, option.palette, false, 1);
    }
    if (selected && focused && !(m_grid.Options & dgRowSelect)) {
        QStyleOptionFocusRect focus;
        focus.rect = cell.adjusted(0, 0, -1, -1);
        focus.backgroundColor = background;
        m_grid.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_grid.View());
    }
    painter->restore();
}

void TGridDelegate::PaintCellButton(QPainter& p, const TColumn& column, const QRect& cell,
                                    const QString& text, const QColor& textColor, bool pressed) const {
    const QPalette& pal = m_grid.palette();
    const QRect button = TDBGridP::CellButtonRect(column, cell);
    const int shift = pressed ? 1 : 0;
    const QPixmap& glyph = column.Glyph();
    p.setFont(column.Font());
    if (column.ButtonStyle() != TColumnButtonStyle::cbsCell) {
        // The text beside the square button.
        p.setPen(textColor);
        p.drawText(QRect(cell.left() + 2, cell.top(), button.left() - 1 - cell.left() - 2, cell.height()),
                   Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    p.fillRect(button, pal.brush(QPalette::Button));
    if (pressed) qDrawPlainRect(&p, button, pal.color(QPalette::Dark), 1);
    else qDrawWinButton(&p, button, pal, false);
    if (column.ButtonStyle() != TColumnButtonStyle::cbsCell) {
        if (!glyph.isNull())
            p.drawPixmap(GlyphRect(glyph.size(), button.adjusted(2, 2, -2, -2)).translated(shift, shift), glyph);
        return;
    }
    // The whole cell is the button: the glyph in a square at its left, the text after it.
    int textLeft = button.left() + 2;
    if (!glyph.isNull()) {
        const int side = button.height();
        QRect square(button.left() + 2, button.top(), side, side);
        if (glyph.height() < side) square = QRect(square.left(), button.top() + (side - glyph.height()) / 2, side, glyph.height());
        p.drawPixmap(square.translated(shift, shift), glyph);
        textLeft = square.right() + 1 + 4;
    }
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(QRect(textLeft, button.top(), button.right() - textLeft, button.height()).translated(shift, shift),
               Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TGridDelegate::PaintCheckBox(QPainter& p, const QRect& cell, bool checked) const {
    const int side = std::min(13, cell.height() - 4);
    QRect box(0, 0, side, side);
    box.moveCenter(cell.center());
    p.fillRect(box, m_grid.palette().color(QPalette::Base));
    qDrawShadePanel(&p, box, m_grid.palette(), true, 1);
    if (!checked) return;
    p.setPen(QPen(m_grid.palette().color(QPalette::WindowText), 2));
    const QPoint tick[] = {QPoint(box.left() + 3, box.top() + side / 2),
                           QPoint(box.left() + 5, box.bottom() - 3),
                           QPoint(box.right() - 3, box.top() + 3)};
    p.drawPolyline(tick, 3);
}

}  // namespace korvex
