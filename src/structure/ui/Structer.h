// TStructer: the structure editor. A table's fields and secondary indexes are edited in two
// grids over in-memory tables (TStructerTables), or as definition text, and then either
// applied to the bound table (RestructureTable, with the progress window and its abort) or
// used to create a new table. Shown embedded in a table window in place of its grid, as a
// modal dialog for a table file, or modeless for a new table; in information mode it only
// shows. Nothing is written before what would be lost is listed and confirmed. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "structure/DefinitionLines.h"

class QAbstractButton;
class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace korvex {

class TDBGridP;
class TStructerSql;
class TStructerTables;
class TTable;

class TStructer : public QDialog {
    Q_OBJECT
public:
    // A dialog of its own (modal or modeless, as it is shown).
    explicit TStructer(QWidget* parent = nullptr);
    ~TStructer() override;
    // A borderless child of `window`; the caller places it (in place of the window's grid).
    static TStructer* CreateEmbedded(QWidget* window);

    // Binds `table` (the caller's, which must outlive the editor) and loads its structure;
    // the table is left closed. Errors of the engine propagate.
    void BindTable(TTable& table);
    void LoadFromTable(TTable& table);
    // Loads a definition text (ETextError for a field line that cannot be read).
    void LoadDefinitionText(const std::string& text);
    std::string GetDefinitionText();
    // "[NAME.DB]": the section the editor's text is written under.
    std::string SectionName() const;

    void SetApplyAvailable(bool on);
    bool ApplyAvailable() const { return m_applyAvailable; }
    void SetInformationMode(bool on);
    bool InformationMode() const { return m_infoMode; }
    bool Embedded() const { return m_embedded; }
    void ApplyEditorFont(const QFont& font);

    // Calling-window mode: after a table was created or restructured, the file to open and
    // where (in a new window or in the calling one).
    void SetCallingWindow(QWidget* window);
    QString ResultFile() const { return m_resultFile; }
    bool ResultInNewWindow() const { return m_resultInNewWindow; }
    // Shows the dialog modeless and returns when it closed (or the calling window went).
    int RunModeless();

    // Commands.
    void ApplyBtnClick(int tag);  // 0 restructure the bound table, 1 create a new table
    void CancelBtnClick();
    // What "&Cancel" asks before the editor goes: false when the user keeps unapplied changes.
    // The window asks it too before it closes with the editor embedded.
    bool MayDiscardChanges();
    void AsTextBtnClick(bool down);
    void MoveClick(int tag);      // -1 up, 1 down
    void AddFieldBtnClick();
    void ClearFieldsBtnClick();
    void LoadPupClick();
    void SavePupClick();
    void TypePickList();
    // Asked by the restructure before anything is written: the fields whose contents go.
    static bool ConfirmLostFields(const TStringList& names);

    // Embedded: runs once when the editor has closed (the window takes its grid back).
    std::function<void()> OnClosed;
    // File choices (tests replace them): the new table's path, a structure file to load or
    // to save; "" when cancelled.
    std::function<QString()> ChooseNewTable;
    std::function<QString(bool save)> ChooseStructureFile;

    // Parts, for the window's menus and tests.
    TStructerTables& Tables() const { return *m_tables; }
    TDBGridP* FieldGrid() const { return m_fieldGrid; }
    TDBGridP* IndexGrid() const { return m_indexGrid; }
    QTabWidget* Pages() const { return m_pages; }
    QListWidget* FieldList() const { return m_fieldList; }
    QPlainTextEdit* TextEditor() const { return m_textEditor; }
    TStructerSql* SqlPage() const { return m_sqlPage; }
    QPushButton* ApplyButton() const { return m_applyBtn; }
    QPushButton* CancelButton() const { return m_cancelBtn; }
    QPushButton* NewTableButton() const { return m_newTableBtn; }
    QToolButton* TextButton() const { return m_textBtn; }
    QLabel* OrderPanel() const { return m_orderPanel; }
    TTable* BoundTable() const { return m_table; }
    // The bound table's code page (0: the program's): field names and definition text are
    // shown and read back through it, so names keep their bytes.
    int CodePage() const { return m_codePage; }
    QString TableText(const std::string& bytes) const;
    std::string TableBytes(const QString& text) const;

    void reject() override;  // Escape: "&Cancel"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildFieldsPage();
    QWidget* BuildIndexPage();
    QWidget* BuildButtonRow();
    void BuildTextEditor();
    void SetUpGrids();
    void UpdateButtonRow();
    void UpdateOrderPanel();
    void PageChanged(int page);
    bool LeavePage(int page);
    void FieldGridCheck(int column);
    bool FieldGridKey(QKeyEvent& key);
    std::function<void()> DialogKey(QObject* watched, const QKeyEvent& key);
    bool IndexDrop(QEvent* event);
    void CheckIndexRow();
    void DropEmptyIndexRows();
    bool PostFieldRow();
    void RunApply();
    void RunNewTable();
    void Finish(const QString& word, const QString& file);
    void Close(bool ok);

    std::unique_ptr<TStructerTables> m_tables;
    std::unique_ptr<TTable> m_ownTable;  // "New.db" when no table is bound
    TTable* m_table = nullptr;
    int m_codePage = 0;
    bool m_embedded = false;
    bool m_infoMode = false;
    bool m_applyAvailable = true;
    bool m_closed = false;
    QPointer<QWidget> m_callingWindow;
    bool m_callingMode = false;
    QString m_resultFile;
    bool m_resultInNewWindow = false;
    int m_page = 0;
    bool m_switchingPage = false;

    QTabWidget* m_pages = nullptr;
    TDBGridP* m_fieldGrid = nullptr;
    TDBGridP* m_indexGrid = nullptr;
    QListWidget* m_fieldList = nullptr;
    QPlainTextEdit* m_textEditor = nullptr;
    TStructerSql* m_sqlPage = nullptr;
    QAction* m_applyAction = nullptr;  // the field grid's popup item
    QLabel* m_orderPanel = nullptr;
    QPushButton* m_applyBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_newTableBtn = nullptr;
    QToolButton* m_textBtn = nullptr;
    QWidget* m_buttonRow = nullptr;
};

}  // namespace korvex
