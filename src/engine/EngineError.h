// EDBEngineError: what every failing engine call throws. It carries a list of errors, each
// with a 16-bit code whose high byte is the error's category (kErrCatNetwork for a
// net-control conflict, which the opener retries through a private session).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Errors.h"

namespace korvex {

// Error categories: the high byte of an engine error code.
enum TErrorCategory : uint8_t {
    kErrCatSystem = 0x21,
    kErrCatNotFound = 0x22,
    kErrCatDataCorrupt = 0x23,
    kErrCatIO = 0x24,
    kErrCatLimit = 0x25,
    kErrCatIntegrity = 0x26,
    kErrCatInvalidReq = 0x27,
    kErrCatLockConflict = 0x28,
    kErrCatSecurity = 0x29,
    kErrCatInvalidContext = 0x2A,
    kErrCatOS = 0x2B,
    kErrCatNetwork = 0x2C,
    kErrCatCapability = 0x30,
};

// A few named codes callers test for; any code is category << 8 | a number within it.
enum TErrorCode : uint16_t {
    kErrFileNotFound = 0x2204,
    kErrRecordNotFound = 0x2202,
    kErrCorruptFile = 0x2301,
    kErrCorruptIndex = 0x2302,
    kErrReadFailed = 0x2401,
    kErrWriteFailed = 0x2402,
    kErrValueOutOfRange = 0x2501,
    kErrKeyViolation = 0x2601,
    kErrRequiredField = 0x2604,
    kErrInvalidRequest = 0x2701,
    kErrTableOpen = 0x2702,
    kErrNotEditing = 0x2703,
    kErrReadOnly = 0x2705,
    kErrFileLocked = 0x2801,
    kErrTableLocked = 0x2802,
    kErrRecordChanged = 0x2803,  // changed or deleted by another writer since it was read
    kErrInvalidPassword = 0x2901,
    kErrNetFileConflict = 0x2C01,
    kErrNetFileLocked = 0x2C02,
    kErrNotSupported = 0x3001,
};

struct TDBError {
    uint16_t ErrorCode = 0;
    std::string Message;

    uint8_t Category() const { return static_cast<uint8_t>(ErrorCode >> 8); }
};

class EDBEngineError : public Exception {
public:
    EDBEngineError(uint16_t code, const std::string& message)
        : Exception(message), m_errors{TDBError{code, message}} {}
    explicit EDBEngineError(std::vector<TDBError> errors)
        : Exception(errors.empty() ? std::string("Engine error") : errors.front().Message),
          m_errors(std::move(errors)) {}

    int ErrorCount() const { return static_cast<int>(m_errors.size()); }
    const TDBError& Errors(int i) const { return m_errors.at(static_cast<size_t>(i)); }
    const std::vector<TDBError>& ErrorList() const { return m_errors; }
    uint16_t ErrorCode() const { return m_errors.empty() ? 0 : m_errors.front().ErrorCode; }
    bool HasCategory(uint8_t category) const {
        for (const auto& e : m_errors)
            if (e.Category() == category) return true;
        return false;
    }

private:
    std::vector<TDBError> m_errors;
};

}  // namespace korvex
