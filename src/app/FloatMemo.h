// TFloatMemo: a tool window ("Memo:" + the field name) that shows one memo field of its table
// window's dataset as plain text and follows the current record. Typing puts the record into
// edit state and writes the text to the field; "&Post" (Ctrl+Enter, F2), "&Cancel" (Esc),
// "&Import" (Ctrl+O, a file's bytes become the field's) and "&Export" (Ctrl+S, the field's
// bytes to a file) are in its popup menu. A value shown by a placeholder (a formatted memo,
// an unreadable value) is shown read-only and never written back. The table window owns it
// and detaches it before its dataset goes. UI thread.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QAction;
class QKeyEvent;
class QPlainTextEdit;

namespace korvex {

class TDataSet;
class TField;

class TFloatMemo : public QWidget {
    Q_OBJECT
public:
    // `owner`: the table window, brought to the front after a post; `codePage`: the table's.
    TFloatMemo(QWidget* owner, TDataSet& dataSet, const std::string& fieldName, int codePage);
    ~TFloatMemo() override;

    const std::string& FieldName() const { return m_fieldName; }
    QPlainTextEdit* Editor() const { return m_editor; }
    QAction* ImportAction = nullptr;
    QAction* ExportAction = nullptr;
    QAction* CancelAction = nullptr;
    QAction* PostAction = nullptr;

    void ImportClick();
    void ExportClick();
    void PostClick();
    void CancelClick();
    // Stops following the dataset (it is about to go); the window closes.
    void Detach();

    // The file dialogs (replaced by tests): the file to read, or (with `save`) to write; ""
    // when cancelled.
    std::function<QString(bool save)> ChooseFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* ActionOf(const QKeyEvent& event) const;
    TField* Field() const;  // nullptr once the dataset no longer has it
    void Load();
    void TextEdited();
    bool EnterEditState();
    void OwnerToFront();

    QWidget* m_owner;
    TDataSet* m_dataSet;
    std::string m_fieldName;
    int m_codePage;
    int m_observerId = 0;
    QPlainTextEdit* m_editor;
    bool m_loading = false;
    bool m_writing = false;
    bool m_crlf = false;  // the text's lines end with "\r\n", as they are written back
};

}  // namespace korvex
