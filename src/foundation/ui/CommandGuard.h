// The boundary of a user command: runs it and turns what it throws into a message box, so
// that no exception crosses the event loop. The silent abort ends the command quietly.
#pragma once

#include <functional>

#include <QString>

namespace korvex {

// Runs `command`; EAbort is swallowed, any other error is shown in an error box (its text
// preceded by `context` + "\n\n" when `context` is not empty). Answers true when it finished.
bool RunCommand(const std::function<void()>& command, const QString& context = QString());

// The message of the exception in flight, decoded from UTF-8 (call inside a catch block).
QString CurrentErrorText();

}  // namespace korvex
