#include "app/GridLoopProgress.h"

#include "foundation/Errors.h"

namespace korvex {

void TGridLoopProgress::Begin(const QString& what, int64_t total) {
    m_command = std::make_unique<TTableWindow::TLongCommand>(m_window);
    m_what = what;
    m_total = total;
    m_window.SetStatusText(QStringLiteral("%1 (Esc stops)").arg(what));
    m_shown.start();
}

bool TGridLoopProgress::Step(int64_t done) {
    if (!m_command) return true;
    if (m_shown.elapsed() < 100) return !m_window.AbortRequested();
    m_shown.restart();
    try {
        m_command->Tick(QStringLiteral("%1 %2 of %3 (Esc stops)").arg(m_what).arg(done).arg(m_total));
    } catch (const EAbort&) {
        return false;
    }
    return true;
}

void TGridLoopProgress::End() { m_command.reset(); }

}  // namespace korvex
