// The hourglass for work that takes a while: shown while the guard lives, restored on every
// path (nested guards stack, as Qt's override cursors do).
#pragma once

#include <QApplication>
#include <QCursor>

namespace korvex {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace korvex
