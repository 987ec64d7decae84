// TDBGridP: cell buttons. The current record's row of a cbsGlyph, cbsGlyphNoEdit or cbsCell
// column carries a button (the whole cell for cbsCell, else a square of the row's height at
// the cell's right end); pressing and releasing it inside, like the editor's own button, runs
// OnEditButtonClick.
#include <QHeaderView>
#include <QTableView>

#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/GridView.h"

namespace korvex {

void TDBGridP::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick();
}

bool TDBGridP::HasCellButton(const TColumn& column) {
    switch (column.ButtonStyle()) {
        case TColumnButtonStyle::cbsGlyph:
        case TColumnButtonStyle::cbsGlyphNoEdit:
        case TColumnButtonStyle::cbsCell: return true;
        default: return false;
    }
}

QRect TDBGridP::CellButtonRect(const TColumn& column, const QRect& cell) {
    if (column.ButtonStyle() == TColumnButtonStyle::cbsCell) return cell;
    const int side = cell.height();
    return QRect(cell.right() - side + 1, cell.top(), side, side);
}

bool TDBGridP::CellButtonDown(int row, int column) const {
    return m_cellButton.active && m_cellButton.pressed && m_cellButton.row == row && m_cellButton.column == column;
}

bool TDBGridP::PressCellButton(int row, int column, const QPoint& pos) {
    if (column < 0 || column >= m_columns.Count() || row != m_model->CurrentRow()) return false;
    const TColumn& c = m_columns[column];
    const QRect cell = m_view->visualRect(m_model->index(row, column));
    const QRect button = CellButtonRect(c, cell);
    if (!HasCellButton(c) || !button.contains(pos)) return false;
    SelectColumnIndex(column);
    if (m_currentColumn != column) return false;  // the cell's text could not be written back
    m_cellButton = {button, row, column, true, true};
    m_view->viewport()->update(button);
    return true;
}

void TDBGridP::TrackCellButton(const QPoint& pos) {
    if (!m_cellButton.active) return;
    const bool inside = m_cellButton.rect.contains(pos);
    if (inside == m_cellButton.pressed) return;
    m_cellButton.pressed = inside;
    m_view->viewport()->update(m_cellButton.rect);
}

void TDBGridP::ReleaseCellButton(const QPoint& pos, Qt::MouseButton button) {
    if (!m_cellButton.active) return;
    const bool click = button == Qt::LeftButton && m_cellButton.rect.contains(pos);
    m_view->viewport()->update(m_cellButton.rect);
    m_cellButton = {};
    if (click) EditButtonClick();
}

}  // namespace korvex
