// TTableWindow: one table window. It shows one table (or a query result) in its data grid,
// has the collapsible right panel with the SQL and Structure pages and a four-panel status
// bar. The window hosts; the commands of each area live in their handler classes. A window
// deletes itself when closed; the last one ends the process. UI thread only.
#pragma once

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "app/TableWindowMenu.h"

class QLabel;
class QComboBox;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace korvex {

class TDataSet;
class TTable;
class TDBGridP;
class TColumnCommands;
class TFilterCommands;
class TSearchCommands;
class TGridCommands;
class TMemoCommands;
class TStructureCommands;
class TTableCommands;
class TOpenHandler;
class TVisualProps;
class TGridLoopProgress;
class TSqlPage;

class TTableWindow : public QMainWindow {
    Q_OBJECT
public:
    // `currentFolder`: where its file dialogs start.
    explicit TTableWindow(const QString& currentFolder);
    ~TTableWindow() override;

    // "&New window": a window 16 pixels right of and below this one, in the same folder.
    TTableWindow* NewTableWindow();

    // Opening (see TOpenHandler); errors propagate to the caller.
    void OpenTableFile(const QString& path);
    void OpenAliasTable(const QString& alias, const QString& table);
    void ShowDataSet(TDataSet* dataSet);
    // Points the grid at `dataSet` (the table or the query) without the menu work.
    void SetShownDataSet(TDataSet* dataSet);
    // The message panel of the status bar, repainted at once.
    void SetStatusText(const QString& text);
    void UpdateStatusPanels();
    // Before the shown table goes (the window or the table closes, another table opens here):
    // a record with changes not posted yet is posted or discarded as the user answers. False
    // when the user stays, or the post failed (the values stay for correction).
    bool ResolvePendingEdit();
    // Runs a command behind the window's error boundary.
    void RunCommand(const std::function<void()>& command);

    TTable& Table() const { return *m_table; }
    TDataSet* ShownDataSet() const { return m_shown; }
    TDBGridP* Grid() const { return m_grid; }
    const TTableWindowMenu& Menu() const { return m_menu; }
    TOpenHandler& Opener() const { return *m_opener; }
    TVisualProps& VisualProps() const { return *m_visual; }
    TGridCommands& GridCommands() const { return *m_gridCommands; }
    TTableCommands& TableCommands() const { return *m_tableCommands; }
    TColumnCommands& ColumnCommands() const { return *m_columnCommands; }
    TMemoCommands& MemoCommands() const { return *m_memoCommands; }
    TFilterCommands& FilterCommands() const { return *m_filterCommands; }
    TStructureCommands& StructureCommands() const { return *m_structureCommands; }
    TSearchCommands& SearchCommands() const { return *m_searchCommands; }
    // Editing mode: the grid starts read-only; "&Editing" (F9) toggles it.
    void SetEditing(bool on);

    QString CurrentFolder() const { return m_currentFolder; }
    void SetCurrentFolder(const QString& folder) { m_currentFolder = folder; }
    QString LastFileName() const { return m_lastFileName; }
    void SetLastFileName(const QString& name) { m_lastFileName = name; }
    QString FullPath() const { return m_fullPath; }
    void SetFullPath(const QString& path) { m_fullPath = path; }
    QString StatusText(int panel) const;
    QLabel* StatusPanel(int panel) const { return m_panels[panel]; }

    // The right panel with the SQL and Structure pages.
    bool RightPanelExpanded() const;
    void SetRightPanelExpanded(bool expanded);
    QPlainTextEdit* SqlEditor() const { return m_sqlEditor; }
    QPlainTextEdit* StructureEditor() const { return m_structureEditor; }
    QComboBox* DatabaseBox() const { return m_databaseBox; }
    TSqlPage& SqlPage() const { return *m_sqlPage; }
    void ShowSqlPage();
    void ShowStructurePage();

    // Long commands: the busy counter and the abort flag that Escape sets.
    int Busy() const { return m_busy; }
    bool AbortRequested() const { return m_abort; }
    class TBusyGuard {
    public:
        explicit TBusyGuard(TTableWindow& window);
        ~TBusyGuard();
        TBusyGuard(const TBusyGuard&) = delete;
        TBusyGuard& operator=(const TBusyGuard&) = delete;

    private:
        TTableWindow& m_window;
    };
    // A long command of the window for its lifetime: busy (Escape sets the abort flag), the
    // hourglass, the window's own controls waiting and its message panel given back at the end.
    class TLongCommand {
    public:
        explicit TLongCommand(TTableWindow& window);
        ~TLongCommand();
        TLongCommand(const TLongCommand&) = delete;
        TLongCommand& operator=(const TLongCommand&) = delete;
        // Shows `progress` in the message panel and lets the window process its events;
        // throws EAbort once Escape was pressed.
        void Tick(const QString& progress);

    private:
        TTableWindow& m_window;
        TBusyGuard m_busy;
        QString m_message;
        QPointer<QWidget> m_focus;
    };

    // Applies a font to the grid and the editors.
    void ApplyWindowFont(const QFont& font);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildRightPanel();
    void BuildStatusBar();
    void ConnectMenu();
    void ConnectGridCommands();
    void ConnectFilterCommands();
    // The main-menu entry of the page in front ("&Query" or "&Structure") shows, disabled;
    // a collapsed panel hides both.
    void UpdatePageMenus();
    void ConnectSearchCommands();
    bool HandleKey(QKeyEvent* event);
    void FormActivate();
    // The records a filtered shown dataset accepts, as the record-count panel shows them.
    QString CountFilteredRecords();
    void ShowRecordCount();
public:
    void UpdateTableMenus();

private:

    TTableWindowMenu m_menu;
    std::unique_ptr<TTable> m_table;
    TDataSet* m_shown = nullptr;
    std::unique_ptr<TOpenHandler> m_opener;
    std::unique_ptr<TVisualProps> m_visual;
    std::unique_ptr<TGridCommands> m_gridCommands;
    std::unique_ptr<TTableCommands> m_tableCommands;
    std::unique_ptr<TColumnCommands> m_columnCommands;
    std::unique_ptr<TMemoCommands> m_memoCommands;
    std::unique_ptr<TFilterCommands> m_filterCommands;
    std::unique_ptr<TStructureCommands> m_structureCommands;
    std::unique_ptr<TSearchCommands> m_searchCommands;
    std::unique_ptr<TGridLoopProgress> m_progress;
    std::unique_ptr<TSqlPage> m_sqlPage;

    QString m_currentFolder;
    QString m_lastFileName;
    QString m_fullPath;

    TDBGridP* m_grid = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_rightPanel = nullptr;
    QToolButton* m_expandButton = nullptr;
    QTabWidget* m_pages = nullptr;
    QPlainTextEdit* m_sqlEditor = nullptr;
    QPlainTextEdit* m_structureEditor = nullptr;
    QComboBox* m_databaseBox = nullptr;
    QLabel* m_panels[4] = {};
    int m_rightPanelWidth = 240;
    int m_busy = 0;
    bool m_abort = false;
    bool m_shownOnce = false;
    int m_observerId = 0;
};

}  // namespace korvex
