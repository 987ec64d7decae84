// TDBGridInplaceEdit: the in-place edit box the data grid places over its current cell. It only
// carries text and keys: Enter posts the record, Escape cancels it, the row and column keys
// hand the text back and let the grid move (leaving a row posts it). What the text does to the
// field is the grid's business (TDBGridP::WriteEdit). Owned by the grid's view; UI thread.
#pragma once

#include <QLineEdit>

namespace korvex {

class TDBGridP;

class TDBGridInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    TDBGridInplaceEdit(TDBGridP& grid, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDBGridP& m_grid;
};

}  // namespace korvex
