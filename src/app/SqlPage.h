// TSqlPage: the SQL page of a table window's right panel: the editor of SQL statements, the
// database box, the buttons and the page's popup (copied into the window's "&Query" menu), and
// the window's query dataset. Performing splits the editor's text into statements and runs
// them one after another; a statement that returns rows is shown in the window's grid until
// the query is closed. Owned by its window; UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "query/StatementSplit.h"

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace korvex {

class TQuery;
class TTableWindow;

class TSqlPage : public QObject {
public:
    explicit TSqlPage(TTableWindow& window);
    ~TSqlPage() override;

    // The page (built by the constructor; the window puts it on its right panel).
    QWidget* Widget() const { return m_page; }
    QPlainTextEdit* Editor() const { return m_editor; }
    QComboBox* DatabaseBox() const { return m_database; }
    TQuery& Query() const { return *m_query; }
    QMenu* Popup() const { return m_popup; }
    // The clear button's menu: "Default SELECT", then the templates, a separator and
    // "&Define templates..." (disabled until templates can be defined).
    QMenu* TemplateMenu() const { return m_templateMenu; }
    QAction* DefineTemplatesAction() const { return m_defineTemplates; }
    // Copies the popup into the window's "&Query" menu (done once, at window creation).
    void CopyPopupInto(QMenu* menu) const;

    // "&Perform" (Ctrl+Enter in the page).
    void PerformBtnClick();
    // "&Close" / "Close &Query": the grid shows the window's table again.
    void CloseQueryBtnClick();
    void OpenSQLClick();
    void SaveSQLClick();
    // Loads a script file into the editor (also a dropped ".sql" file).
    void LoadScript(const QString& path);
    void InsertTableClick();
    void InsertDbTableClick();
    void InsertCurTableClick();
    void InsertCurrentFieldNameClick();
    void InsertCurrentFieldValueClick();
    void Quoteselection1Click();
    // Replaces the editor's selection with `text` (undoable), the caret after it.
    void InsertEditorText(const QString& text);
    // The clear button: the template menu below it, or with Shift the default query.
    void ClearBtnClick(bool shift);
    void ResetEditor();
    // The database box on focus: its first item is the table's folder or alias, then (filled
    // on the first focus) the session's aliases.
    void EQDatabaseEnter();
    bool PerformRunning() const { return m_performRunning; }

    // Replaced by tests: the open-or-execute choice for a statement of unknown kind (EAbort
    // when closed without a choice), the script file dialogs ("" when cancelled), the folder
    // browse (false when cancelled) and the "Seznam:" table list (-1 when closed).
    std::function<TStatementKind(const std::string& statement)> ChooseKind;
    std::function<QString(bool save, const QString& folder, const QString& proposed)> ChooseScriptFile;
    std::function<bool()> BrowseFolder;
    std::function<int(const QStringList& names)> ChooseTable;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    QToolButton* Button(const QString& hint, const QString& text);
    void BuildPopup();
    QAction* PopupItem(QMenu* menu, const char* caption, const QKeySequence& key, void (TSqlPage::*handler)());
    void UpdatePopup();
    bool HandlePageKey(QEvent* event);
    TStatementKind ChooseKindFromList() const;
    int ChooseTableFromList(const QStringList& names) const;
    // Runs each statement; answers normally when the loop ends (done, an error shown, or Escape).
    void PerformStatements(const std::vector<std::string>& statements);
    void OpenStatement();
    void ShowQueryResult();
    QString QueryDatabase() const;
    QString ScriptProposal() const;

    TTableWindow& m_window;
    std::unique_ptr<TQuery> m_query;
    QWidget* m_page = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QComboBox* m_database = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QMenu* m_popup = nullptr;
    QMenu* m_templateMenu = nullptr;
    QAction* m_defineTemplates = nullptr;
    QAction* m_closeItem = nullptr;
    QAction* m_dbTableItem = nullptr;
    QAction* m_thisTableItem = nullptr;
    std::vector<QAction*> m_keyedItems;  // popup items whose keys the page takes first
    bool m_performRunning = false;
    bool m_aliasesFilled = false;
    bool m_scriptUtf8 = false;  // the loaded script was UTF-8 and is saved so
    QString m_scriptLineEnd = QStringLiteral("\r\n");
};

// The default query of a new editor.
QString DefaultQueryText();

}  // namespace korvex
