// TStructerSql: the structure editor's "SQL" page: the edited structure as CREATE TABLE and
// CREATE INDEX statements, which the user may edit, run against a database through the
// engine ("&Perform"), regenerate ("&Update"), and load or save as a script. UI thread.
#pragma once

#include <functional>

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace korvex {

class TStructer;

class TStructerSql : public QWidget {
    Q_OBJECT
public:
    TStructerSql(TStructer& owner, QWidget* parent);

    QPlainTextEdit* Editor() const { return m_editor; }
    bool Edited() const { return m_edited; }
    // A new structure was loaded: the text is generated afresh at the next visit.
    void Reset();
    // Entering the page: regenerates unless the user has edited the text.
    void Enter();
    void ApplyEditorFont(const QFont& font);

    void UpdateSQLBox();
    void PerformBtnClick();
    void OpenSqlBtnClick();
    void SaveSqlBtnClick();

    // The database to run the statements on ("" cancelled) and script files (tests
    // replace them).
    std::function<QString(const QString& proposed)> AskDatabase;
    std::function<QString(bool save, const QString& proposed)> ChooseScript;

private:
    std::string TableName() const;

    TStructer& m_owner;
    QPlainTextEdit* m_editor;
    bool m_edited = false;
    bool m_updating = false;
};

}  // namespace korvex
