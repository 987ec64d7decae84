// TDBGridP: the in-place editor over the current cell, and writing its text back.
#include <QApplication>
#include <QHeaderView>

#include "engine/DataSet.h"
#include "engine/EngineError.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/GridView.h"
#include "grid/TableText.h"

namespace korvex {

bool TDBGridP::CanEditCurrentCell() const {
    if (!(Options & dgEditing) || ReadOnly || !LinkActive()) return false;
    if (m_currentColumn < 0 || m_currentColumn >= m_columns.Count()) return false;
    const TColumn& column = m_columns[m_currentColumn];
    TField* field = column.Field();
    if (!field || column.CheckBox() || column.ReadOnly() || !field->CanModify()) return false;
    if (IsAutoIncrement(*field)) return false;
    return !field->IsBlob();  // memos are edited in their own windows
}

// The table numbers these fields itself; the counter is moved through Last Serial only.
bool TDBGridP::IsAutoIncrement(const TField& field) {
    return field.DataType() == TFieldType::ftAutoInc;
}

bool TDBGridP::EditorShowing() const { return m_editor && m_editor->isVisible(); }

bool TDBGridP::ShowEditor(const QString* typed) {
    if (EditorShowing()) return true;
    if (!CanEditCurrentCell() || m_model->CurrentRow() < 0) return false;
    if (!m_editor) m_editor = new TDBGridInplaceEdit(*this, m_view->viewport());
    m_editColumn = m_currentColumn;
    TField* field = CurrentField();
    m_editor->setFont(SelectFont);
    // Each time it is placed the editor takes its style from the column.
    m_editor->UpdateContents(m_columns[m_currentColumn], typed ? *typed : FieldText(*field),
                             TableToQString(field->EditMask(), m_model->CodePage()),
                             field->DataType() == TFieldType::ftString && field->Size() > 0 ? field->Size() : 32767);
    m_editor->setModified(typed != nullptr);
    PlaceEditor();
    m_editor->show();
    m_editor->setFocus();
    if (typed) {
        m_editor->end(false);
        BeginModify();
    } else {
        m_editor->selectAll();
    }
    return EditorShowing();
}

void TDBGridP::PlaceEditor() {
    if (!EditorShowing() && !m_editor) return;
    const int row = m_model->CurrentRow();
    if (row < 0 || m_editColumn != m_currentColumn) return HideEditor();
    m_editor->setGeometry(m_view->visualRect(m_model->index(row, m_currentColumn)).adjusted(0, 0, -1, -1));
}

QString TDBGridP::FieldText(const TField& field) const {
    return TableToQString(field.AsString(), m_model->CodePage());
}

bool TDBGridP::BeginModify() {
    TDataSet* ds = DataSet();
    if (!ds) return false;
    if (ds->State() == TDataSetState::dsBrowse && !RunCommand([ds] { ds->Edit(); })) HideEditor();
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

bool TDBGridP::WriteEdit() {
    if (!EditorShowing() || !m_editor->isModified()) return true;
    TField* field = CurrentField();
    TDataSet* ds = DataSet();
    if (!field || !ds) return true;
    QString text = m_editor->text();
    if (const TEditMask& mask = m_editor->Mask(); !mask.Empty()) {
        if (!mask.Complete(m_editor->displayText())) {
            // Nothing is written; the text stays to be mended, or Escape brings the old back.
            m_editor->setFocus();
            QApplication::beep();
            ErrorBox(QString::fromUtf8("Chybná vstupní hodnota. Použijte klávesu Esc pro návrat k původnímu obsahu."));
            return false;
        }
        text = mask.FieldText(m_editor->displayText());
    }
    const bool written = RunCommand([&] {
        if (IsAutoIncrement(*field))
            throw EDBEngineError(kErrReadOnly, "Field '" + field->FieldName() + "' is numbered by the table");
        if (ds->State() == TDataSetState::dsBrowse) ds->Edit();
        field->SetAsString(QStringToTable(text, m_model->CodePage()));
    });
    if (!written) {
        // The box took the focus; the typed text is still there to be corrected.
        m_editor->setFocus();
        return false;
    }
    m_editor->setModified(false);
    return true;
}

bool TDBGridP::PostEdit() {
    if (!WriteEdit()) return false;
    TDataSet* ds = DataSet();
    const bool editing = ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    if (editing && !RunCommand([ds] { ds->Post(); })) {
        if (EditorShowing()) m_editor->setFocus();
        return false;  // the dataset keeps the values and stays in edit state
    }
    HideEditor();
    return true;
}

void TDBGridP::CancelEdit() {
    HideEditor();
    TDataSet* ds = DataSet();
    if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
        RunCommand([ds] { ds->Cancel(); });
}

void TDBGridP::HideEditor() {
    if (!m_editor || !m_editor->isVisible()) return;
    // The focus goes to the view first: hiding a focused editor would make Qt pass the focus
    // on as a Tab does, which the view takes for its own Tab movement.
    if (m_editor->hasFocus()) m_view->setFocus();
    m_editor->hide();
    m_editColumn = -1;
}

}  // namespace korvex
