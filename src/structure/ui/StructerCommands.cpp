// The structure editor's commands: apply and new table, cancel, text mode, moving fields,
// the index page, the field grid's keys and the type pick list.
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/FloatList.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/WaitCursor.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "structure/FieldTypeLetters.h"
#include "structure/StructerTables.h"
#include "structure/TableFromDefinition.h"
#include "structure/ui/Structer.h"
#include "structure/ui/StructerSql.h"
#include "transfer/Restructure.h"
#include "transfer/ui/Progress.h"

namespace korvex {

namespace {

// Tab positions in m_pages, so the values must follow the order of the tabs. PageChanged and
// LeavePage compare them with the index they are given.
enum TPage { kFieldsPage = 0, kIndexPage = 1, kSqlPage = 2 };
// Column positions: the first two belong to the field grid, kIndexFieldsColumn to the index grid.
// They are used both as grid column indexes and as model columns, so moving a column means
// changing them here.
constexpr int kTypeColumn = 1;
constexpr int kSizeColumn = 2;
constexpr int kIndexFieldsColumn = 1;

const QString kStructureFilter = QStringLiteral("Structure files (*.stx);;Text files (*.txt);;All files (*)");

// Whether `object` is `ancestor` or lies inside it.
bool Inside(const QObject* object, const QObject* ancestor) {
    // The walk starts at the object itself, so a widget counts as inside itself; a null object
    // gives false at once.
    for (; object; object = object->parent())
        if (object == ancestor) return true;
    return false;
}

// The arrow cursor while a question is asked under the hourglass.
class TArrowCursor {
public:
    // Qt keeps override cursors as a stack: this pushes an arrow over the hourglass, and the
    // destructor pops it so that the hourglass shows again.
    TArrowCursor() { QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~TArrowCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the stack a second time and take away a cursor that belongs to someone
    // else.
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;
};

// Sizes the progress window for RunApply. An open table is only read; a closed one is opened for
// the count and closed again. A failure gives 0, which RunApply treats like an empty table: it
// shows no progress window, and the restructure itself still goes ahead.
int64_t CountRecords(TTable& table) {
    try {
        if (table.Active()) return table.RecordCount();
        table.Open();
        const int64_t count = table.RecordCount();
        table.Close();
        return count;
    } catch (const std::exception&) {
        table.Close();
        return 0;
    }
}

QString FromLocal(const std::string& text) { return QString::fromLocal8Bit(text); }

}  // namespace

// Asked from inside RestructureTableOutcome while RunApply holds the hourglass, hence the arrow.
// False declines the loss. The names are listed one to a line: A and B become "A\r\nB\r\n" between
// the heading and the question.
bool TStructer::ConfirmLostFields(const TStringList& names) {
    TArrowCursor arrow;
    // Lets pending repaints through before the box opens; user input stays out, so no other
    // command can start in the middle of a restructure.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The application may have begun to close while events ran; the answer is then no, without a
    // box.
    if (QCoreApplication::closingDown()) return false;
    QString list;
    for (const std::string& name : names) list += FromLocal(name) + QStringLiteral("\r\n");
    return ConfirmOkCancel(QStringLiteral("Information in following fields would be lost!\r\n\r\n") + list +
                               QStringLiteral("\r\nDo you wish to continue?"),
                           true);
}

// Saves in two steps: the text in the open cell editor goes into the field, then the row leaves
// its edit state. False means that the cell text was refused; a row that cannot be posted throws
// instead, so callers have to allow for both.
bool TStructer::PostFieldRow() {
    if (m_fieldGrid->EditorShowing() && !m_fieldGrid->WriteEdit()) return false;
    m_tables->Structure().CheckBrowseMode();
    return true;
}

// --- apply and new table ---

void TStructer::ApplyBtnClick(int tag) {
    if (m_textBtn->isChecked()) {
        // The text goes through the rows first: as it stands it has a section header of its
        // own, under which the header put before it would find no field.
        AsTextBtnClick(false);
        // AsTextBtnClick has already switched the view back, so the button is released with its
        // signals blocked to keep that from running a second time. If the text could not be
        // loaded, the exception leaves before this point and the button stays down.
        const QSignalBlocker block(m_textBtn);
        m_textBtn->setChecked(false);
    } else if (!PostFieldRow()) {
        return;
    }
    // Tag 0 applies to the bound table, any other tag creates a new one.
    if (tag == 0) {
        // The keyboard reaches this too, so a hidden button does not settle it: the command still
        // runs when applying is available and the editor is not in info mode.
        if (!m_applyBtn->isVisible() && !(m_applyAvailable && !m_infoMode)) return;
        RunApply();
    } else {
        RunNewTable();
    }
}

// Restructures the bound table from the definition text, reports the result and goes on to Finish.
// Failures and refusals return early, which leaves the window open and the modified flag as it
// was.
void TStructer::RunApply() {
    // With no table, or only the editor's own one, there is no existing table to change.
    if (!m_table || m_table == m_ownTable.get()) return;
    const std::string section = SectionName();
    // The same section name goes into the header and into the call, so that the restructure finds
    // the fields under the header just written.
    const std::string text = "[" + section + "]\r\n" + GetDefinitionText();
    TRestructureOutcome outcome;
    bool aborted = false;
    try {
        TWaitCursor wait;
        const int64_t total = CountRecords(*m_table);
        std::unique_ptr<TFProgress> progress;
        // The hook guard below is declared after the window it points to, so it is destroyed first
        // and the hook never outlives the window. Without records the guard gets a null pointer.
        if (total > 0) progress = std::make_unique<TFProgress>(total, this);
        TProgressHookGuard hook(progress.get());
        const std::string path = m_table->TablePath();
        outcome = RestructureTableOutcome(
            section, text, path,
            [](TTable&, const TStringList& lost) { return ConfirmLostFields(lost); }, *m_table);
        // Has to be read here, because the progress window is gone once the try block ends.
        aborted = progress && progress->AbortRequested();
    } catch (const EDBEngineError& e) {
        // Only engine errors are reported here; other exceptions pass on to the caller.
        ErrorBox(QStringLiteral("Restructure failed:\n\n") + FromLocal(e.what()));
        return;
    }
    // An abort request that came too late to stop the work is ignored: with rsRestructured the
    // change is done and is reported as such.
    if (aborted && outcome.Result != rsRestructured) return;  // stopped by the user: the table is as it was
    const QString why = FromLocal(outcome.Text);
    switch (outcome.Result) {
        case rsRestructured:
            InfoBox(QStringLiteral("Table restructured...") + (why.isEmpty() ? QString() : "\r\n\r\n" + why));
            break;
        // Not an error: this case also goes on to clear the modified flag and to Finish.
        case rsNoChange:
            InfoBox(QStringLiteral("No change to table structure..."));
            break;
        case rsBadInput:
            ErrorBox(QStringLiteral("Params to call RestructureTable were wrong!\r\n\r\n") + why);
            return;
        case rsNotExclusive: case rsDeclined:
            ErrorBox(QStringLiteral("Error occured during restructure:\r\n\r\n"));
            return;
        default:
            ErrorBox(QStringLiteral("Error occured during restructure:\r\n\r\n") + why);
            return;
    }
    // The rows now agree with the table, so a later cancel does not ask about changes.
    m_tables->SetModified(false);
    Finish(QStringLiteral("restructured"), FromLocal(m_table->TablePath()));
}

void TStructer::RunNewTable() {
    // An unset chooser and a cancelled one both give an empty name, and nothing is created.
    QString file = ChooseNewTable ? ChooseNewTable() : QString();
    if (file.isEmpty()) return;
    const std::string section = SectionName();
    const std::string text = "[" + section + "]\r\n" + GetDefinitionText();
    // Creating replaces a table of that name: never the one whose structure is shown here.
    if (m_table && m_table != m_ownTable.get() && QFileInfo(file).absoluteFilePath() ==
                                                      QFileInfo(FromLocal(m_table->TablePath())).absoluteFilePath()) {
        ErrorBox(QStringLiteral("Cannot create table:\n\n") +
                 QStringLiteral("%1 is the table being edited; \"&Apply\" changes its structure.").arg(file));
        return;
    }
    try {
        TWaitCursor wait;
        // A false return means that the definition has no field; other failures arrive as
        // exceptions and are shown below.
        if (!CreateTableFromDefinition(file.toLocal8Bit().toStdString(), section, text, nullptr, nullptr)) {
            ErrorBox(QStringLiteral("Cannot create table:\n\n") + QStringLiteral("The structure has no field."));
            return;
        }
    } catch (const Exception& e) {
        ErrorBox(QStringLiteral("Cannot create table:\n\n") + FromLocal(e.what()));
        return;
    }
    m_tables->SetModified(false);
    // In calling mode this question is skipped, because Finish asks its own. Answering no keeps
    // the editor open on the same structure, with the new table already created.
    if (!m_callingMode && !AskYesNo(QStringLiteral("Table created...\n\nClose this window?"))) return;
    Finish(QStringLiteral("created"), file);
}

// Leaves the result for the caller and closes with success. With a calling window, Yes opens the
// file there, No asks for a new window, and cancel keeps the editor open without setting a result;
// the table work is already done in each case. Without a calling window it closes straight away.
void TStructer::Finish(const QString& word, const QString& file) {
    if (m_callingMode && m_callingWindow) {
        switch (AskYesNoCancel(QStringLiteral("Table ") + word + QStringLiteral("...\n\nOpen in calling window?"))) {
            case TBoxAnswer::Yes: m_resultFile = file; m_resultInNewWindow = false; break;
            case TBoxAnswer::No: m_resultFile = file; m_resultInNewWindow = true; break;
            default: return;
        }
    }
    Close(true);
}

// --- cancel and text mode ---

bool TStructer::MayDiscardChanges() {
    // Posting first makes a row still being typed count in Modified(). In text mode the grid is
    // hidden and there is no row to post.
    if (!m_textBtn->isChecked()) {
        try {
            PostFieldRow();
        } catch (const std::exception&) {
            // a row that cannot be posted is dropped with the changes
        }
    }
    return m_infoMode || !m_tables->Modified() || AskYesNo(QStringLiteral("Cancel changes?"));
}

void TStructer::CancelBtnClick() {
    if (MayDiscardChanges()) Close(false);
}

// Switches between the grid pages and the text editor. Going down writes the rows out as text
// under a section header; coming back parses the text into the rows. The pages return only after
// the parse has succeeded.
void TStructer::AsTextBtnClick(bool down) {
    if (down) {
        PostFieldRow();
        // The header is the table's base name in upper case; without a table it becomes [NEW.DB].
        m_textEditor->setPlainText(TableText("[" + UpperCaseText(BaseName(m_table ? m_table->TableName() : "New.db")) +
                                             "]\r\n" + m_tables->GetDefinitionText()));
        m_pages->setVisible(false);
        m_textEditor->setVisible(true);
        m_textEditor->setFocus();
        return;
    }
    try {
        // Taken before the load and put back after it, so that loading neither hides earlier
        // changes nor marks untouched text as changed.
        const bool modified = m_tables->Modified() || m_textEditor->document()->isModified();
        m_tables->LoadDefinitionText(TableBytes(m_textEditor->toPlainText()));
        m_tables->SetModified(modified);
    } catch (const Exception&) {
        // The text stays to be corrected.
        const QSignalBlocker block(m_textBtn);
        // Blocked signals keep the button from calling this method again while it is pressed back
        // down. The editor is still visible, and the rethrown exception goes to the caller for
        // reporting.
        m_textBtn->setChecked(true);
        throw;
    }
    // Drops the mark of hand edits on the SQL page, so its next Enter builds the script anew from
    // the loaded structure.
    m_sqlPage->Reset();
    m_textEditor->setVisible(false);
    m_pages->setVisible(true);
    UpdateOrderPanel();
    m_fieldGrid->View()->setFocus();
}

void TStructer::LoadPupClick() {
    const QString file = ChooseStructureFile ? ChooseStructureFile(false) : QString();
    if (file.isEmpty()) return;
    m_textEditor->setPlainText(TableText(ReadWholeFile(file.toLocal8Bit().toStdString())));
    // setPlainText leaves the document unmodified, yet a loaded file is a change to the structure;
    // AsTextBtnClick reads this flag when it returns to the grid.
    m_textEditor->document()->setModified(true);
}

void TStructer::SavePupClick() {
    const QString file = ChooseStructureFile ? ChooseStructureFile(true) : QString();
    if (file.isEmpty()) return;
    std::string text;
    // The editor separates lines with a bare \n; the file gets \r\n after each line, the last
    // included: "a\nb" is written as "a\r\nb\r\n".
    for (const QString& line : m_textEditor->toPlainText().split(QChar('\n'))) text += TableBytes(line) + "\r\n";
    WriteWholeFile(file.toLocal8Bit().toStdString(), text);
}

// --- fields ---

void TStructer::MoveClick(int tag) {
    // The row is posted before it moves, so the typed values travel with it and no row is shifted
    // in the middle of an edit.
    if (m_infoMode || !PostFieldRow()) return;
    m_tables->MoveRow(tag);
    UpdateOrderPanel();
}

// Offers the field types below the current cell and writes the letter of the chosen one into
// TypName. The row is left in edit state, to be posted later like typed input.
void TStructer::TypePickList() {
    if (m_infoMode) return;
    TFloatList list(this);
    list.List()->setFont(m_fieldGrid->font());
    list.ClickToChoose = true;
    // Ordinal 0 is left out, so list row 0 holds ordinal 1. The choice is shifted back at the end:
    // picking the third row gives chosen 2 and thus ordinal 3.
    for (int ordinal = 1; ordinal < kFieldTypeCount; ++ordinal) {
        const auto type = static_cast<TFieldType>(ordinal);
        list.List()->addItem(QString(QChar::fromLatin1(FieldTypeLetter(type))) + QStringLiteral(" : ") +
                             FromLocal(FieldTypeName(type)));
    }
    list.List()->setCurrentRow(0);
    const QRect cell = m_fieldGrid->View()->visualRect(
        m_fieldGrid->View()->model()->index(m_fieldGrid->Model().CurrentRow(), kTypeColumn));
    const QPoint at = m_fieldGrid->View()->viewport()->mapToGlobal(cell.bottomLeft());
    // Tall enough for twelve rows, plus 4 pixels; longer lists scroll.
    list.setGeometry(at.x(), at.y(), 180, 12 * list.List()->sizeHintForRow(0) + 4);
    const int chosen = list.Pick(false);
    if (chosen < 0) return;
    TDataSet& s = m_tables->Structure();
    // The editor is hidden, not written: its half-typed text would otherwise compete with the
    // letter chosen here.
    if (m_fieldGrid->EditorShowing()) m_fieldGrid->HideEditor();
    // An empty structure gets its first row. Edit is called only from browse state, so a row
    // already being edited or inserted keeps its pending values.
    if (s.IsEmpty()) s.Append();
    else if (s.State() == TDataSetState::dsBrowse) s.Edit();
    s.FieldByName("TypName").SetAsString(std::string(1, FieldTypeLetter(static_cast<TFieldType>(chosen + 1))));
}

// Flips the Boolean field behind a check box column. Nothing happens in info mode, for a column
// without a field or when there is no row.
void TStructer::FieldGridCheck(int column) {
    if (m_infoMode) return;
    RunCommand([&] {
        TField* field = m_fieldGrid->Columns()[column].Field();
        TDataSet& d = m_tables->Structure();
        if (!field || d.IsEmpty()) return;
        if (d.State() == TDataSetState::dsBrowse) d.Edit();
        field->SetAsBoolean(!field->AsBoolean());
    });
}

// The field grid's own keys; true when the key was taken.
bool TStructer::FieldGridKey(QKeyEvent& key) {
    const int column = m_fieldGrid->CurrentColumnIndex();
    // The keypad flag is masked out so that keypad arrows and Enter match like the main keys. The
    // asterisk test further down reads the unmasked modifiers for the opposite reason.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool editing = m_fieldGrid->EditorShowing();
    TDataSet& s = m_tables->Structure();
    // Comes before the info mode test, so Alt with an arrow is swallowed there too; MoveClick
    // itself then refuses to move.
    if (mods == Qt::AltModifier && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down)) {
        RunCommand([&] { MoveClick(key.key() == Qt::Key_Up ? -1 : 1); });
        return true;
    }
    if (m_infoMode) return false;
    // While a cell is being edited a plain space belongs to the text, so only Ctrl+Space opens the
    // list then.
    if (column == kTypeColumn && (key.key() == Qt::Key_Space) && (mods == Qt::NoModifier || mods == Qt::ControlModifier) &&
        (!editing || mods == Qt::ControlModifier)) {
        RunCommand([this] { TypePickList(); });
        return true;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
        (column == kTypeColumn || column == kSizeColumn)) {
        // The grid's own Enter (as Tab) follows from the column chosen here.
        if (editing && !m_fieldGrid->WriteEdit()) return true;
        // Read after WriteEdit, so a type letter just typed already counts. Without a row it falls
        // back to 0.
        const auto type = static_cast<TFieldType>(s.Active() && !s.IsEmpty() ? s.FieldByName("Typ").AsInteger() : 0);
        // Jumps to the last column when there is no size left to enter: from the size column, or
        // from the type column if the type takes none. For a type with a size the column stays as
        // it is. Returning false lets the grid handle Enter from there.
        if (column == kSizeColumn || !TStructerTables::TypeHasSize(type))
            m_fieldGrid->SelectColumnIndex(m_fieldGrid->Columns().Count() - 1);
        return false;
    }
    // Only the keypad asterisk toggles the key mark, from whichever column is current; the
    // asterisk of the main keys stays ordinary input.
    if (key.key() == Qt::Key_Asterisk && (key.modifiers() & Qt::KeypadModifier)) {
        RunCommand([&] {
            if (s.IsEmpty()) return;
            if (s.State() == TDataSetState::dsBrowse) s.Edit();
            s.FieldByName("Key").SetAsBoolean(!s.FieldByName("Key").AsBoolean());
        });
        return true;
    }
    // On a check box column, letters set a definite value and do not toggle: A and Y turn it on, N
    // and Delete turn it off, so repeating a key changes nothing more.
    if (!editing && mods == Qt::NoModifier && column >= 0 && m_fieldGrid->Columns()[column].CheckBox()) {
        const int k = key.key();
        if (k == Qt::Key_Delete || k == Qt::Key_N || k == Qt::Key_A || k == Qt::Key_Y) {
            RunCommand([&] {
                TField* field = m_fieldGrid->Columns()[column].Field();
                if (!field || s.IsEmpty()) return;
                if (s.State() == TDataSetState::dsBrowse) s.Edit();
                field->SetAsBoolean(k == Qt::Key_A || k == Qt::Key_Y);
            });
            return true;
        }
    }
    return false;
}

// The dialog's own keys. They are taken before the shortcuts of a window the editor is
// embedded in, whose menus use some of the same keys (Ctrl+N, Ctrl+Enter, Ctrl+O, Ctrl+S).
std::function<void()> TStructer::DialogKey(QObject* watched, const QKeyEvent& key) {
    // Returns the command and does not run it, because eventFilter asks twice for one key press.
    // An empty function means that the key is not one of these.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const int k = key.key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (mods == Qt::ControlModifier && k == Qt::Key_Tab)
        return [this] { m_pages->setCurrentIndex((m_pages->currentIndex() + 1) % m_pages->count()); };
    // Adding count - 1 steps back without going below zero: with three pages, page 0 gives (0 + 3
    // - 1) % 3 = 2. Shift+Tab may arrive as Backtab, so both keys are tested.
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier)) && (k == Qt::Key_Backtab || k == Qt::Key_Tab))
        return [this] { m_pages->setCurrentIndex((m_pages->currentIndex() + m_pages->count() - 1) % m_pages->count()); };
    if (mods == Qt::ShiftModifier && k == Qt::Key_Escape) return [this] { CancelBtnClick(); };
    // These keys depend on where the focus is: apply and new table work from the field grid, load
    // and save from the text editor.
    if (Inside(watched, m_fieldGrid)) {
        if (mods == Qt::ControlModifier && enter) return [this] { ApplyBtnClick(0); };
        if (mods == Qt::ControlModifier && k == Qt::Key_N) return [this] { ApplyBtnClick(1); };
    }
    if (Inside(watched, m_textEditor) && mods == Qt::ControlModifier) {
        if (k == Qt::Key_O) return [this] { LoadPupClick(); };
        if (k == Qt::Key_S) return [this] { SavePupClick(); };
    }
    return {};
}

bool TStructer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt sends ShortcutOverride before it looks for a shortcut. Accepting it claims the key, which
    // then arrives as KeyPress; the command runs only for that second event, so once per press.
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && isVisible() && Inside(watched, this)) {
        if (const auto command = DialogKey(watched, *static_cast<QKeyEvent*>(event))) {
            event->accept();
            if (type == QEvent::KeyPress) RunCommand(command);
            return true;
        }
    }
    if (type == QEvent::KeyPress && isVisible() && Inside(watched, m_fieldGrid))
        return FieldGridKey(*static_cast<QKeyEvent*>(event));
    if (type == QEvent::MouseButtonPress && watched == m_fieldGrid->View()->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = m_fieldGrid->View()->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::RightButton && at.isValid() && at.column() == kTypeColumn && !m_infoMode) {
            // The clicked row becomes current first, since the pick list is placed at, and writes
            // to, the current row.
            m_fieldGrid->MouseDownOnRow(at.row(), at.column(), Qt::NoModifier);
            RunCommand([this] { TypePickList(); });
            return true;
        }
    }
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        watched == m_indexGrid->View()->viewport())
        return IndexDrop(event);
    return QDialog::eventFilter(watched, event);
}

// --- the index page ---

bool TStructer::IndexDrop(QEvent* event) {
    // Handles enter, move and drop alike. Only a drag that started in the editor's own field list
    // is taken; false hands anything else back to the normal handling.
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->source() != m_fieldList || !m_fieldList->currentItem() || m_infoMode) return false;
    const QModelIndex at = m_indexGrid->View()->indexAt(drop->position().toPoint());
    // The row under the pointer becomes current during the drag, so the drop goes to the row the
    // user sees selected. Below the last row the current one stays.
    if (at.isValid() && event->type() != QEvent::DragEnter) m_indexGrid->MouseDownOnRow(at.row(), kIndexFieldsColumn, Qt::NoModifier);
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        const std::string name = TableBytes(m_fieldList->currentItem()->text());
        RunCommand([&] {
            TDataSet& x = m_tables->Indexes();
            // With no index yet the drop starts the first row; otherwise the field is added to the
            // current row's list.
            if (x.IsEmpty()) x.Append();
            else if (x.State() == TDataSetState::dsBrowse) x.Edit();
            TField& fields = x.FieldByName("Fields");
            fields.SetAsString(TStructerTables::AddFieldsToList(fields.AsString(), {name}));
        });
    }
    return true;
}

void TStructer::AddFieldBtnClick() {
    if (m_infoMode) return;
    TDataSet& x = m_tables->Indexes();
    // The open cell text is written first, so names typed there are part of the list that is
    // extended below.
    if (m_indexGrid->EditorShowing() && !m_indexGrid->WriteEdit()) return;
    TFloatList list(this);
    list.setWindowTitle(QStringLiteral("Select field(s):"));
    list.List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.List()->setFont(m_indexGrid->font());
    for (const std::string& name : m_tables->FieldNames()) list.List()->addItem(TableText(name));
    // The height follows the number of fields, held between 1 and 24 rows: 30 fields show 24 and
    // scroll, and an empty list still has one row's height.
    const int rows = std::min(24, std::max(1, list.List()->count()));
    const QRect cell = m_indexGrid->View()->visualRect(
        m_indexGrid->View()->model()->index(std::max(0, m_indexGrid->Model().CurrentRow()), kIndexFieldsColumn));
    const QPoint at = m_indexGrid->View()->viewport()->mapToGlobal(cell.bottomLeft());
    list.setGeometry(at.x(), at.y(), 180, rows * list.List()->sizeHintForRow(0) + 4);
    const int chosen = list.Pick(false);
    std::vector<std::string> names;
    for (const QListWidgetItem* item : list.List()->selectedItems()) names.push_back(TableBytes(item->text()));
    // A row that was chosen without being selected still counts as one name.
    if (names.empty() && chosen >= 0) names.push_back(TableBytes(list.List()->item(chosen)->text()));
    if (names.empty()) return;
    if (x.IsEmpty()) x.Append();
    else if (x.State() == TDataSetState::dsBrowse) x.Edit();
    TField& fields = x.FieldByName("Fields");
    fields.SetAsString(TStructerTables::AddFieldsToList(fields.AsString(), names));
    m_indexGrid->View()->setFocus();
}

void TStructer::ClearFieldsBtnClick() {
    if (m_infoMode) return;
    TDataSet& x = m_tables->Indexes();
    if (x.IsEmpty()) return;
    // The editor is dropped without writing, since its text would put back the list being cleared.
    if (m_indexGrid->EditorShowing()) m_indexGrid->HideEditor();
    if (x.State() == TDataSetState::dsBrowse) x.Edit();
    x.FieldByName("Fields").SetAsString("");
}

// Before an index row is posted: a row with a name or fields should have both.
void TStructer::CheckIndexRow() {
    TDataSet& x = m_tables->Indexes();
    const bool noName = x.FieldByName("Name").AsString().empty();
    const bool noFields = x.FieldByName("Fields").AsString().empty();
    if (noName && noFields) {
        // The row is still being posted at this point, so it cannot be deleted yet; the zero timer
        // runs the removal once control is back in the event loop.
        QTimer::singleShot(0, this, [this] { DropEmptyIndexRows(); });
        return;
    }
    // These are warnings only: nothing is thrown or returned to stop the post. The column still
    // missing a value is selected so that the user can fill it in.
    if (noName) {
        WarningBox(QStringLiteral("No index name specified!"));
        m_indexGrid->SelectColumnIndex(0);
    } else if (noFields) {
        WarningBox(QStringLiteral("No fields specified!"));
        m_indexGrid->SelectColumnIndex(kIndexFieldsColumn);
    }
}

void TStructer::DropEmptyIndexRows() {
    TDataSet& x = m_tables->Indexes();
    // Runs later from the timer, by which time the table may be closed or another row in edit;
    // moving the cursor would then disturb that edit.
    if (!x.Active() || x.State() != TDataSetState::dsBrowse) return;
    const TBookmark current = x.GetBookmark();
    for (x.First(); !x.Eof();) {
        // Next is called only when nothing was deleted: the loop counts on Delete leaving the
        // cursor on the following row, which would otherwise be skipped.
        if (x.FieldByName("Name").AsString().empty() && x.FieldByName("Fields").AsString().empty()) x.Delete();
        else x.Next();
    }
    // The remembered row may be one of those just removed, hence the test before going back to it.
    if (!current.empty() && x.BookmarkValid(current)) x.GotoBookmark(current);
    else x.First();
}

// Posts what is pending on the page being left; false keeps the user there. The SQL page has
// nothing to post. An empty structure blocks leaving the fields page, since the other pages build
// on its fields.
bool TStructer::LeavePage(int page) {
    try {
        if (page == kFieldsPage) {
            if (!PostFieldRow()) return false;
            if (m_tables->Structure().IsEmpty()) {
                ErrorBox(QStringLiteral("No fields specified... Cannot define indexes!"));
                return false;
            }
        } else if (page == kIndexPage) {
            if (m_indexGrid->EditorShowing() && !m_indexGrid->WriteEdit()) return false;
            m_tables->Indexes().CheckBrowseMode();
        }
    } catch (const Exception& e) {
        ErrorBox(FromLocal(e.what()));
        return false;
    }
    return true;
}

void TStructer::PageChanged(int page) {
    if (m_switchingPage) return;
    if (!LeavePage(m_page)) {
        // The tab has already changed when this runs, so it is set back to m_page; the blocked
        // signal keeps that from starting another page change.
        const QSignalBlocker block(m_pages);
        m_pages->setCurrentIndex(m_page);
        return;
    }
    m_page = page;
    if (page == kIndexPage) {
        // Refilled on each visit, as fields may have been renamed, moved or deleted since the last
        // one.
        m_fieldList->clear();
        for (const std::string& name : m_tables->FieldNames()) m_fieldList->addItem(TableText(name));
    } else if (page == kSqlPage) {
        RunCommand([this] { m_sqlPage->Enter(); });
    }
}

}  // namespace korvex
