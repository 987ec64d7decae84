/*
 * Shows the structure as a CREATE script that can be edited, run against a database, and loaded
 * from or saved to a file. Enter builds the script from the owner's tables unless the text has
 * been edited by hand; Reset drops that mark, so the next Enter builds it again. The buttons run
 * their handlers through RunCommand. Questions to the user go through the replaceable functions
 * AskDatabase and ChooseScript, where an empty answer means cancel.
 */
#include "structure/ui/StructerSql.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/Table.h"
#include "engine/sql/Query.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/WaitCursor.h"
#include "structure/StructureSql.h"
#include "structure/ui/Structer.h"

namespace korvex {

namespace {

const QString kSqlFilter = QStringLiteral("SQL files (*.sql);;Text Files (*.txt);;All files (*)");

QString ChooseScriptInDialog(QWidget* parent, bool save, const QString& proposed) {
    QFileDialog dialog(parent, QStringLiteral("Select a SQL file"), QString(), kSqlFilter);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked as "Append?" below
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.selectFile(proposed);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

}  // namespace

TStructerSql::TStructerSql(TStructer& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("SQLEditor"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_editor, 1);
    auto* row = new QHBoxLayout;
    const auto button = [&](const QString& caption, void (TStructerSql::*handler)()) {
        auto* b = new QPushButton(caption, this);
        // Keeps Enter in the surrounding dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        // The handler is captured by value, because the connection outlives the constructor's
        // local variables.
        connect(b, &QPushButton::clicked, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
        row->addWidget(b);
    };
    button(QStringLiteral("&Update"), &TStructerSql::UpdateSQLBox);
    button(QStringLiteral("&Perform"), &TStructerSql::PerformBtnClick);
    button(QStringLiteral("Open SQL script"), &TStructerSql::OpenSqlBtnClick);
    button(QStringLiteral("Save SQL script"), &TStructerSql::SaveSqlBtnClick);
    row->addStretch();
    layout->addLayout(row);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating) m_edited = true;  // SQLEditorChange
    });
    AskDatabase = [](const QString& proposed) {
        QString value = proposed;
        // Cancel must stay distinct from an empty entry: cancel returns an empty string, while an
        // empty entry becomes ".".
        return InputQuery(QStringLiteral("Enter database name"), QStringLiteral("Database name:"), value)
                   ? (value.isEmpty() ? QStringLiteral(".") : value)
                   : QString();
    };
    ChooseScript = [this](bool save, const QString& proposed) { return ChooseScriptInDialog(this, save, proposed); };
}

void TStructerSql::Reset() { m_edited = false; }

void TStructerSql::Enter() {
    if (!m_edited) UpdateSQLBox();
}

void TStructerSql::ApplyEditorFont(const QFont& font) { m_editor->setFont(font); }

// Base name without its last extension: "New.db" gives "New" and "a.b.db" gives "a.b". It names
// the table in the script and proposes the script's file name.
std::string TStructerSql::TableName() const {
    const TTable* table = m_owner.BoundTable();
    const std::string name = BaseName(table ? table->TableName() : std::string("New.db"));
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void TStructerSql::UpdateSQLBox() {
    m_updating = true;
    // Clears the flag on every way out. If an exception left it set, later typing would no longer
    // count as an edit and Enter would overwrite it.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{m_updating};
    m_editor->clear();
    // Lets the emptied editor repaint before the script is built, with user input held back.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TWaitCursor wait;
    m_editor->setPlainText(QString::fromLocal8Bit(BuildCreateSql(m_owner.Tables(), TableName())));
    m_editor->moveCursor(QTextCursor::Start);
    m_edited = false;
}

void TStructerSql::PerformBtnClick() {
    const TTable* table = m_owner.BoundTable();
    const QString database = AskDatabase(QString::fromLocal8Bit(table ? table->DatabaseName() : std::string()));
    if (database.isEmpty()) return;
    {
        TWaitCursor wait;
        TQuery query;
        query.SetDatabaseName(database.toLocal8Bit().toStdString());
        // Statements run one by one in script order. An exception ends the loop: the earlier
        // statements have been carried out, the later ones are not sent.
        for (const std::string& statement : SplitSqlScript(m_editor->toPlainText().toLocal8Bit().toStdString())) {
            query.SetSQL(statement);
            query.ExecSQL();
        }
    }
    if (m_owner.CancelButton()->isVisible()) m_owner.CancelButton()->setFocus();
}

void TStructerSql::OpenSqlBtnClick() {
    const QString file = ChooseScript(false, QString::fromStdString(TableName()) + ".SQL");
    if (file.isEmpty()) return;
    const std::string text = ReadWholeFile(file.toLocal8Bit().toStdString());
    QString loaded = QString::fromLocal8Bit(text);
    // The pair is replaced first; the other way round, "\r\n" would turn into two line breaks.
    loaded.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    // Done without m_updating, so a loaded script counts as edited and Enter does not replace it.
    m_editor->setPlainText(loaded);
}

void TStructerSql::SaveSqlBtnClick() {
    const QString file = ChooseScript(true, QString::fromStdString(TableName()) + ".SQL");
    if (file.isEmpty()) return;
    // A new file and the answer No both write from scratch; only Yes switches to appending, and
    // cancel writes nothing.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (QFileInfo::exists(file)) {
        switch (AskYesNoCancel(QStringLiteral("File %1 exists!\r\nAppend?").arg(file))) {
            case TBoxAnswer::Yes: mode = QIODevice::WriteOnly | QIODevice::Append; break;
            case TBoxAnswer::No: break;
            default: return;
        }
    }
    QByteArray bytes;
    for (const QString& line : m_editor->toPlainText().split(QChar('\n'))) bytes += line.toLocal8Bit() + "\r\n";
    QFile out(file);
    // A short write counts as a failure too, not only a file that cannot be opened.
    if (!out.open(mode) || out.write(bytes) != bytes.size())
        throw Exception("Cannot write to file " + file.toLocal8Bit().toStdString());
}

}  // namespace korvex
