// The SQL page's "&Perform" and "&Close": statements run one after another through the
// window's query; a result is shown in the window's grid.
#include "app/SqlPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <optional>
#include <QMenu>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QToolButton>

#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "app/VisualProps.h"
#include "engine/Table.h"
#include "engine/sql/Query.h"
#include "foundation/Errors.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ui/WaitCursor.h"
#include "grid/DBGridP.h"

namespace korvex {

namespace {

// Perform-running for the lifetime of the guard.
class TRunningFlag {
public:
    explicit TRunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    // Resets the flag on exceptions too, such as one from SplitStatements; a flag left set would
    // make PerformBtnClick return at once from then on.
    ~TRunningFlag() { m_flag = false; }
    TRunningFlag(const TRunningFlag&) = delete;
    TRunningFlag& operator=(const TRunningFlag&) = delete;

private:
    bool& m_flag;
};

std::string TrimmedUtf8(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

// Looks first at the database box, then at the open table's database, then at the current
// directory. PerformStatements asks again before each statement, so a change of these during a
// script affects the statements that follow.
QString TSqlPage::QueryDatabase() const {
    const QString box = m_database->currentText();
    if (!box.isEmpty()) return box;
    const TTable& table = m_window.Table();
    if (table.Active() && !table.DatabaseName().empty()) return QString::fromStdString(table.DatabaseName());
    return QDir::currentPath();
}

void TSqlPage::PerformBtnClick() {
    // Ignores a second Perform that arrives while the first is still running, for example while
    // one of its dialogs is open.
    if (m_performRunning) return;
    // Must come before the flag is set: with m_performRunning true, CloseQueryBtnClick skips its
    // own question about a pending edit. If the edit is not resolved, the old result stays open
    // and nothing runs.
    if (m_window.ShownDataSet() == m_query.get() && !m_window.ResolvePendingEdit()) return;
    const TRunningFlag running(m_performRunning);
    // The old result is closed before the text is split, so it is gone even if splitting then
    // fails or finds no statement.
    if (m_query->Active()) CloseQueryBtnClick();
    const std::string text = m_editor->toPlainText().toStdString();
    std::vector<std::string> statements = SplitStatements(text);  // "Missing ..." before anything runs
    if (statements.empty()) return;
    // "No" runs the whole trimmed text as a single statement.
    if (statements.size() > 1 && !AskYesNo(QStringLiteral("Multiple SQL?"))) statements = {TrimmedUtf8(m_editor->toPlainText())};
    PerformStatements(statements);
    m_window.UpdateTableMenus();
}

// Stops at the first failure or abort; statements already run are not undone. Errors are collected
// in the loop and shown after it, so the caller gets a normal return and goes on to update the
// menus.
void TSqlPage::PerformStatements(const std::vector<std::string>& statements) {
    QString status;
    QString failure;
    bool aborted = false;
    {
        // A script of several statements is a long command (progress, Escape between statements).
        std::optional<TTableWindow::TLongCommand> command;
        if (statements.size() > 1) command.emplace(m_window);
        QElapsedTimer shown;
        shown.start();
        for (size_t i = 0; i < statements.size(); ++i) {
            const std::string& statement = statements[i];
            const bool last = i + 1 == statements.size();
            try {
                // Reports progress at most once per 100 ms, so quick scripts do not flicker. With
                // three statements of 60 ms each, the check sees 0, 60 and 120 ms, and the third
                // one alone is announced. An EAbort raised here ends the loop like a closed choice
                // dialog.
                if (command && shown.elapsed() >= 100) {
                    command->Tick(QString("Performing statement %1 of %2... (Esc stops)").arg(i + 1).arg(statements.size()));
                    shown.restart();
                }
                m_query->SetSQL(statement);
                m_query->SetDatabaseName(QueryDatabase().toStdString());
                TStatementKind kind = ClassifyStatement(statement);
                if (kind == TStatementKind::Unknown) {
                    // Shows a normal pointer while the user is asked, whatever cursor was set
                    // before.
                    const TOverrideCursor arrow(Qt::ArrowCursor);
                    kind = ChooseKind(statement);
                }
                if (kind == TStatementKind::Open) {
                    OpenStatement();
                    status = QStringLiteral("Query opened");
                } else {
                    const TWaitCursor wait;
                    m_query->ExecSQL();
                    if (last) status = QStringLiteral("Query performed...");
                }
            } catch (const EAbort&) {
                aborted = true;
                break;
            } catch (const std::exception&) {
                failure = CurrentErrorText();
                const QString text = QString::fromStdString(statement);
                // Adds the statement unless the message already quotes it.
                if (!failure.contains(text)) failure += "\n\n" + text;
                break;
            }
        }
    }
    // Shown after the block above, so the long command has ended before the box waits for the
    // user.
    if (!failure.isEmpty()) WarningBox("Cannot perform query:\n\n" + failure);
    // Without an open result the grid goes back to the table. CloseQueryBtnClick sets "Query
    // closed", which the status below replaces; after an abort with no status collected, "Query
    // closed" remains.
    if (!failure.isEmpty() || !m_query->Active()) {
        CloseQueryBtnClick();
        if (failure.isEmpty() && !aborted) status = QStringLiteral("Query performed...");
    }
    if (!status.isEmpty()) m_window.SetStatusText(status);
}

void TSqlPage::OpenStatement() {
    {
        // The inner block ends the wait cursor before the result is shown.
        const TWaitCursor wait;
        m_query->Open();
    }
    ShowQueryResult();
}

void TSqlPage::ShowQueryResult() {
    m_window.ShowDataSet(m_query.get());
    m_window.Opener().WriteStructureText(*m_query);
    const TTableWindowMenu& m = m_window.Menu();
    m_window.UpdateTableMenus();
    // Set after UpdateTableMenus, so that its own states do not overwrite these. The disabled
    // commands work on a stored table, not on a query result.
    for (QAction* a : {m.PackTable, m.InfoStructure, m.Restructure, m.Reindex}) a->setEnabled(false);
    m.Empty->setEnabled(true);
    for (QAction* a : {m_closeItem, m.CloseQuery}) a->setEnabled(true);
    m_closeButton->setEnabled(true);
    m_window.setWindowTitle(QStringLiteral("Query... [Korvex]"));
}

void TSqlPage::CloseQueryBtnClick() {
    // Asks about a pending edit when the query's rows are in the grid, and stays open if it is not
    // resolved. During Perform the question is skipped, since PerformBtnClick has already asked
    // it.
    if (m_window.ShownDataSet() == m_query.get() && m_query->Active() && !m_performRunning &&
        !m_window.ResolvePendingEdit())
        return;
    // The rest runs for an inactive query too, which lets PerformStatements use this method to
    // reset the grid and buttons after a failure or a statement without rows.
    if (m_query->Active()) m_query->Close();
    m_closeButton->setEnabled(false);
    m_closeItem->setEnabled(false);
    m_window.Menu().CloseQuery->setEnabled(false);
    m_window.ShowDataSet(&m_window.Table());
    m_window.SetStatusText(QStringLiteral("Query closed"));
}

}  // namespace korvex
