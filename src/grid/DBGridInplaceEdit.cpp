#include "grid/DBGridInplaceEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableView>

#include "grid/DBGridP.h"

namespace korvex {

TDBGridInplaceEdit::TDBGridInplaceEdit(TDBGridP& grid, QWidget* parent) : QLineEdit(parent), m_grid(grid) {
    setFrame(false);
    hide();
    // The first change of the text puts the record into edit state.
    connect(this, &QLineEdit::textEdited, this, [this] { m_grid.BeginModify(); });
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) {
                m_grid.PostEdit();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            m_grid.CancelEdit();
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The grid moves; it writes the text back first and stays when that fails.
            if (m_grid.WriteEdit()) {
                m_grid.HideEditor();
                QCoreApplication::sendEvent(m_grid.View(), event);
            }
            event->accept();
            return;
        default: break;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace korvex
