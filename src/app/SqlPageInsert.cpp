// The SQL page's script files and "&Insert" helpers.
#include "app/SqlPage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "foundation/CodePage.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/TableText.h"
#include "query/SqlScriptText.h"

namespace korvex {

namespace {

const char* const kNoFieldText = "No table is opened!\nCannot insert current field name...";

// An empty path stays empty, because a separator added to it would name the root folder. Both "/"
// and the platform's own separator count as an ending, so "data/" is left as it is and "/data"
// becomes "/data/" on Unix.
QString WithTrailingSeparator(QString path) {
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}

// The current directory follows the window's folder again after a file dialog.
class TCurrentDirBack {
public:
    explicit TCurrentDirBack(const QString& folder) : m_folder(folder) {}
    // Runs however the scope is left, by a cancelled dialog or an exception too. InsertTableClick
    // and QueryDatabase read the current directory, so a folder visited in the dialog would
    // otherwise change what they find. An empty folder leaves the directory alone.
    ~TCurrentDirBack() {
        if (!m_folder.isEmpty()) QDir::setCurrent(m_folder);
    }
    TCurrentDirBack(const TCurrentDirBack&) = delete;
    TCurrentDirBack& operator=(const TCurrentDirBack&) = delete;

private:
    QString m_folder;
};

}  // namespace

// Cuts the last extension off and keeps earlier dots: "orders.old.db" gives "orders.old.sql".
// Empty when the window has no last file.
QString TSqlPage::ScriptProposal() const {
    const QString last = m_window.LastFileName();
    return last.isEmpty() ? QString() : QFileInfo(last).completeBaseName() + ".sql";
}

void TSqlPage::OpenSQLClick() {
    const TCurrentDirBack back(m_window.CurrentFolder());
    const QString path = ChooseScriptFile(false, m_window.CurrentFolder(), ScriptProposal());
    if (path.isEmpty()) return;
    m_window.SetLastFileName(path);
    LoadScript(path);
}

// Remembers the file's encoding and line end so that SaveSQLClick can write the script back in the
// same form. A file that cannot be opened throws before the editor or these settings change.
void TSqlPage::LoadScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw EFileError((path + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    const TScriptText script = DecodeScript(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), AnsiCodePage());
    m_scriptUtf8 = script.IsUtf8;
    // One CRLF anywhere, or no line feed at all, selects CRLF; a file with bare line feeds selects
    // "\n". A file that mixes both is therefore saved with CRLF throughout.
    m_scriptLineEnd = bytes.contains("\r\n") || !bytes.contains('\n') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = QString::fromStdString(script.Utf8);
    // The editor's text uses bare "\n"; SaveSQLClick puts m_scriptLineEnd back.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Setting the whole text also clears the editor's undo history, so the previous text cannot be
    // brought back by undo.
    m_editor->setPlainText(text);
    if (script.KeptBytes)
        m_window.SetStatusText(QStringLiteral("Bytes the code page does not define are kept as they are"));
}

void TSqlPage::SaveSQLClick() {
    const TCurrentDirBack back(m_window.CurrentFolder());
    const QString path = ChooseScriptFile(true, m_window.CurrentFolder(), ScriptProposal());
    if (path.isEmpty()) return;
    m_window.SetLastFileName(path);
    QString text = m_editor->toPlainText();
    // Non-empty text gets a final line end: "select 1" is saved as "select 1\r\n" under CRLF,
    // while an empty editor writes an empty file. This must come before the replacement below,
    // which converts the added "\n" too.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text.replace(QStringLiteral("\n"), m_scriptLineEnd);
    // Converted in full before the file is touched: a character the code page lacks changes nothing.
    const std::string bytes = EncodeScript(text.toStdString(), m_scriptUtf8, AnsiCodePage());
    WriteWholeFile(path.toStdString(), bytes);
}

void TSqlPage::InsertEditorText(const QString& text) {
    // textCursor() is a copy, but the edit goes into the document and the editor's own cursor
    // moves along with it, so no setTextCursor is needed.
    m_editor->textCursor().insertText(text);
    m_editor->setFocus();
}

void TSqlPage::InsertTableClick() {
    // Lists the current directory afresh on each round, until a table list has been shown or the
    // user declines another folder.
    for (;;) {
        QDir dir(QDir::currentPath());
        // The pattern takes in ".db" and ".dbf" and whatever else begins with ".db".
        const QStringList names =
            dir.entryList({QStringLiteral("*.db*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        if (!names.isEmpty()) {
            const int chosen = ChooseTable(names);
            if (chosen >= 0 && chosen < names.size())
                InsertEditorText(QString::fromStdString(StripExtension(names[chosen].toStdString())));
            return;
        }
        if (!AskYesNo(QStringLiteral("There are no tables in current directory!\n\nWould you select another?"), true))
            return;
        if (!BrowseFolder()) return;
    }
}

// With an open table its full name goes in at once. Otherwise the name is built in two insertions:
// the chosen folder with its separator, then the table name from InsertTableClick right behind it.
void TSqlPage::InsertDbTableClick() {
    const TTable& table = m_window.Table();
    if (table.Active()) {
        const QString database = QString::fromStdString(table.DatabaseName());
        const QString name = QString::fromStdString(table.TableName());
        // A table of an alias is named as the SQL names it: ":ALIAS:table".
        if (Session().IsAlias(table.DatabaseName())) InsertEditorText(":" + database + ":" + name);
        else InsertEditorText(WithTrailingSeparator(database) + name);
        return;
    }
    if (!BrowseFolder()) return;
    InsertEditorText(WithTrailingSeparator(QDir::currentPath()));
    InsertTableClick();
}

void TSqlPage::InsertCurTableClick() {
    InsertEditorText(QString::fromStdString(StripExtension(m_window.Table().TableName())));
}

void TSqlPage::InsertCurrentFieldNameClick() {
    TField* field = m_window.Grid()->CurrentField();
    if (!field) {
        WarningBox(QString::fromLatin1(kNoFieldText));
        return;
    }
    InsertEditorText(TableToQString(field->FieldName(), m_window.Grid()->Model().CodePage()));
}

// Inserts the value as the grid displays it, not its raw form, and leaves it selected, so
// Quoteselection1Click can quote it straight away.
void TSqlPage::InsertCurrentFieldValueClick() {
    TDBGridP* grid = m_window.Grid();
    TField* field = grid->CurrentField();
    if (!field) {
        WarningBox(QString::fromLatin1(kNoFieldText));
        return;
    }
    const QString value = grid->Model().DisplayText(*field, field->Value());
    QTextCursor cursor = m_editor->textCursor();
    // Taken before the insertion, which moves the cursor. With "Smith" inserted at 10, the
    // selection below runs from 10 to 15.
    const int start = cursor.selectionStart();
    cursor.insertText(value);
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(value.size()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
}

void TSqlPage::Quoteselection1Click() {
    QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection()) {
        // selectedText() separates lines with U+2029 instead of a line feed; left in, it would end
        // up inside the quoted SQL text.
        InsertEditorText("\"" + cursor.selectedText().replace(QChar(0x2029), QLatin1Char('\n')) + "\"");
        return;
    }
    cursor.insertText(QStringLiteral("\"\""));
    // Puts the caret between the two quotes: inserted at 5 they end at 7, and the caret goes back
    // to 6. The move affects this copy of the cursor until setTextCursor hands it to the editor.
    cursor.movePosition(QTextCursor::Left);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
}

}  // namespace korvex
