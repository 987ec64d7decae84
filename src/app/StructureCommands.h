// TStructureCommands: the table window's structure and serial commands: "&Restructure" (F8)
// and "&Info structure" (Shift+F8) with the structure editor in place of the grid and the
// "&Restructure" menu while it is there; Utilities "&New table...", "&Info structure...",
// "&Restructure...", "Last Serial..." and "Serial On/Off...". Owned by the window; UI thread.
#pragma once

#include <functional>

#include <QPointer>
#include <QString>

namespace korvex {

class TStructer;
class TTable;
class TTableWindow;

class TStructureCommands {
public:
    explicit TStructureCommands(TTableWindow& window);
    ~TStructureCommands();

    // tag 1: restructure, 0: information only.
    void RestructureMnuClick(int tag);
    void SerClosed();
    void RestApply(int tag);
    void RestMove(int tag);
    void CloseStructureMnuClick();
    void Newtable2Click();
    void InfoStructureUtilClick();
    void ReStructureUtilClick();
    void LastSerialMnuClick();
    void SerialOnOffItemClick();
    // Enables the items exactly when they can act.
    void UpdateMenu();

    // The editor embedded in the window, while there is one.
    TStructer* Embedded() const;

    // File choices (tests replace them): an existing table to work on, given the dialog's
    // title, filter and proposed name, and the new table of the editor's "&New table".
    std::function<QString(const QString& title, const QString& filter, const QString& proposed)> ChooseTable;
    std::function<QString()> ChooseNewTable;
    // Runs a modal editor (tests replace it to drive the editor).
    std::function<int(TStructer&)> RunEditor;

private:
    void SetControlsEnabled(bool on);
    TStructer& Prepare(TStructer& editor);
    void OpenResult(const TStructer& editor);
    // The chosen file is the window's own table: it is closed for `work` and opened again.
    void WithWindowTableClosedIfSame(const QString& file, const std::function<void()>& work);

    TTableWindow& m_window;
    QPointer<TStructer> m_editor;
    bool m_expandAgain = false;
};

}  // namespace korvex
