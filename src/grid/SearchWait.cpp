#include "grid/SearchWait.h"

#include <QApplication>
#include <QKeyEvent>

#include "foundation/Errors.h"

namespace korvex {

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

TSearchWait::TSearchWait(TDataSet& dataSet, int delayMs)
    : m_dataSet(dataSet), m_saved(dataSet.OnScanProgress), m_delayMs(delayMs) {
    m_clock.start();
    m_dataSet.OnScanProgress = [this](TDataSet& ds, int64_t scanned, int64_t total) { Tick(ds, scanned, total); };
}

TSearchWait::~TSearchWait() {
    m_dataSet.OnScanProgress = m_saved;
    if (m_gate) qApp->removeEventFilter(this);
    if (m_cursor) QApplication::restoreOverrideCursor();
}

void TSearchWait::Tick(TDataSet& dataSet, int64_t scanned, int64_t total) {
    if (m_saved) m_saved(dataSet, scanned, total);
    if (m_clock.elapsed() < m_delayMs) return;
    if (!m_cursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_cursor = true;
    }
    if (!m_gate) {
        qApp->installEventFilter(this);
        m_gate = true;
    }
    // The windows paint and Escape is heard about ten times a second.
    if (m_clock.elapsed() - m_lastEvents >= 100) {
        m_lastEvents = m_clock.elapsed();
        QCoreApplication::processEvents();
    }
    if (m_stopped) throw EAbort();
}

bool TSearchWait::eventFilter(QObject* watched, QEvent* event) {
    if (!IsUserInput(event->type())) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_stopped = true;
    event->ignore();
    return true;
}

}  // namespace korvex
