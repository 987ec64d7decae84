// TGridLoopProgress: a table window's side of a long loop of its grid (a Shift selection over
// a large table, deleting many records): the loop runs as one of the window's long commands
// (the hourglass, its controls waiting, Escape stopping it) with its count in the message
// panel. Everything is given back at End, also when the loop ends by an error. UI thread.
#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "app/TableWindow.h"
#include "grid/GridProgress.h"

namespace korvex {

class TGridLoopProgress : public TGridProgress {
public:
    explicit TGridLoopProgress(TTableWindow& window) : m_window(window) {}

    void Begin(const QString& what, int64_t total) override;
    bool Step(int64_t done) override;
    void End() override;

private:
    TTableWindow& m_window;
    std::unique_ptr<TTableWindow::TLongCommand> m_command;  // while a loop runs
    QString m_what;
    int64_t m_total = 0;
    QElapsedTimer m_shown;
};

}  // namespace korvex
