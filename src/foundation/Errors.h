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

// A file could not be opened, read or written; the message names the file and the reason.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// An operation called on an object that cannot perform it (a sub-stream on no stream, a write
// into a read-only window).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

}  // namespace korvex
