// The error of a post that is stored although a later step of it failed (an index file that
// could not be written, old blob space that could not be freed). Callers that count posts
// count it as stored; its code is in the I/O category, so it also reads as a failed write.
#pragma once

#include <exception>
#include <string>

#include "engine/EngineError.h"

namespace korvex {

constexpr uint16_t kErrPostStored = 0x2403;

// "<table>: the records are stored, but <what> (<cause>); <mended>".
inline EDBEngineError StoredPostError(const std::string& table, const std::string& what, const std::exception& cause,
                                      const std::string& mended) {
    return EDBEngineError(kErrPostStored, table + ": the records are stored, but " + what + " (" + cause.what() + "); " + mended);
}

}  // namespace korvex
