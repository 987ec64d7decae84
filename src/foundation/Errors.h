// The error classes every layer throws. Errors that end an operation travel as exceptions and
// are caught at command boundaries (a menu command, a dialog's OK, the batch dispatcher), which
// show the message or map it to an exit status. EAbort ends a command without any message.
#pragma once

#include <stdexcept>
#include <string>

namespace korvex {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: the user cancelled; nobody shows a message for it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

}  // namespace korvex
