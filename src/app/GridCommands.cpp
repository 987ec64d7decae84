#include "app/GridCommands.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTableView>

#include "app/TableWindow.h"
#include "engine/DataSet.h"
#include "engine/ShownValue.h"
#include "foundation/ui/CommandGuard.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/TableText.h"

namespace korvex {

namespace {

bool EditingOrInserting(const TDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

bool ClipboardHasText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->mimeData() && clipboard->mimeData()->hasText();
}

}  // namespace

TGridCommands::TGridCommands(TTableWindow& window) : m_window(window) {}

void TGridCommands::SetEditing(bool on) {
    TDBGridP& grid = *m_window.Grid();
    // Leaving the mode keeps what was typed: the editor's text goes into the record first.
    if (!on && grid.EditorShowing()) {
        if (!grid.WriteEdit()) return;
        grid.HideEditor();
    }
    m_editing = on;
    m_window.Menu().Editing->setChecked(on);
    grid.SetOptions(on ? grid.Options | dgEditing : grid.Options & ~dgEditing);
    m_window.StatusPanel(0)->setFrameStyle(on ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    UpdateEditMenu();
}

void TGridCommands::SetMultiSelect(bool on) {
    TDBGridP& grid = *m_window.Grid();
    m_multiSelect = on;
    m_window.Menu().MultiSelect->setChecked(on);
    grid.SetOptions(on ? grid.Options | dgMultiSelect : grid.Options & ~dgMultiSelect);
}

TField* TGridCommands::CellField() const {
    const TDataSet* ds = m_window.ShownDataSet();
    if (!ds || !ds->Active() || m_window.Grid()->EditorShowing()) return nullptr;
    return m_window.Grid()->CurrentField();
}

TField* TGridCommands::ChangeableField() const {
    TField* field = m_editing ? CellField() : nullptr;
    return field && field->CanModify() ? field : nullptr;
}

bool TGridCommands::EnterEditState() const {
    TDataSet& ds = *m_window.ShownDataSet();
    if (EditingOrInserting(ds)) return true;
    try {
        ds.Edit();
        return true;
    } catch (const std::exception&) {
        return false;  // a record that cannot be edited now: the command ends silently
    }
}

bool TGridCommands::CopyMnuClick() {
    const TField* field = CellField();
    if (!field) return false;
    // A binary value goes as the placeholder the cell shows, never as its bytes.
    const TValue& value = field->Value();
    const QString text = BlobPlaceholder(field->Def()) || value.IsUnreadable()
                             ? QString::fromLatin1(ShownValueText(field->Def(), value))
                             : TableToQString(field->AsString(), m_window.Grid()->Model().CodePage());
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool TGridCommands::PasteMnuClick() {
    TField* field = ChangeableField();
    if (!field || !ClipboardHasText() || !EnterEditState()) return false;
    const QString text = QGuiApplication::clipboard()->text();
    const int codePage = m_window.Grid()->Model().CodePage();
    return RunCommand([&] { field->SetAsString(QStringToTable(text, codePage)); });
}

bool TGridCommands::DelMnuClick() {
    TField* field = ChangeableField();
    if (!field || !EnterEditState()) return false;
    return RunCommand([field] { field->Clear(); });
}

bool TGridCommands::CutMnuClick() { return CopyMnuClick() && DelMnuClick(); }

bool TGridCommands::GridHasFocus() const {
    const TDBGridP& grid = *m_window.Grid();
    return m_window.focusWidget() == grid.View() && !grid.InFilterRow() && !grid.EditorShowing();
}

bool TGridCommands::HandleClipboardKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event.key();
    bool (TGridCommands::*command)() = nullptr;
    if (mods == Qt::NoModifier && key == Qt::Key_Delete) command = &TGridCommands::DelMnuClick;
    else if (mods == Qt::ShiftModifier && key == Qt::Key_Insert) command = &TGridCommands::PasteMnuClick;
    else if (mods == Qt::ShiftModifier && key == Qt::Key_Delete) command = &TGridCommands::CutMnuClick;
    else if (mods == Qt::ControlModifier && (key == Qt::Key_Insert || key == Qt::Key_C))
        command = &TGridCommands::CopyMnuClick;
    else if (mods == Qt::ControlModifier && key == Qt::Key_V) command = &TGridCommands::PasteMnuClick;
    else if (mods == Qt::ControlModifier && key == Qt::Key_X) command = &TGridCommands::CutMnuClick;
    if (!command || !GridHasFocus()) return false;
    (this->*command)();
    return true;
}

void TGridCommands::UpdateEditMenu() {
    const TTableWindowMenu& menu = m_window.Menu();
    const bool canCopy = CellField() != nullptr;
    const bool canChange = ChangeableField() != nullptr;
    menu.Copy->setEnabled(canCopy);
    menu.Paste->setEnabled(canChange && ClipboardHasText());
    menu.Delete->setEnabled(canChange);
    menu.Cut->setEnabled(canChange);
}

}  // namespace korvex
