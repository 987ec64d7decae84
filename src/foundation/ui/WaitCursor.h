// The hourglass for work that takes a while: shown while the guard lives, restored on every
// path (nested guards stack, as Qt's override cursors do). TOverrideCursor is the same guard for
// any shape (the arrow while the user chooses in the middle of such work).
#pragma once

#include <QApplication>
#include <QCursor>

namespace korvex {

class TOverrideCursor {
public:
    explicit TOverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
    ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;
};

class TWaitCursor : public TOverrideCursor {
public:
    TWaitCursor() : TOverrideCursor(Qt::WaitCursor) {}
};

}  // namespace korvex
