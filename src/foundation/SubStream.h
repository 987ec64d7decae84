// A window onto a slice of another stream: reads and writes land at origin + position in the
// base stream, which the window does not own and whose size it never changes. A new window is
// read-only and strict (a write past its end raises ESubStreamOverflow rather than being clipped).
#pragma once

#include "foundation/Errors.h"
#include "foundation/Stream.h"

namespace korvex {

// A write past the end of a strict window.
class ESubStreamOverflow : public Exception {
public:
    ESubStreamOverflow() : Exception("Sub-stream overflow!") {}
};

class TSubStream : public TStream {
public:
    // A negative origin means the base stream's current position; a negative size means up to
    // the end of the base stream. Raises EInvalidOperation "Invalid sub-stream operation!" for
    // an absent base or a window that does not lie inside the base stream.
    TSubStream(TStream* base, int64_t size, int64_t origin);

    size_t Read(void* buffer, size_t count) override;
    // Raises EInvalidOperation "Sub-Stream is read-only!" on a read-only window.
    size_t Write(const void* buffer, size_t count) override;
    // Clamped to 0..Size().
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return m_size; }

    int64_t Origin() const { return m_origin; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Strict() const { return m_strict; }
    void SetStrict(bool strict) { m_strict = strict; }

private:
    TStream* m_base;
    int64_t m_origin = 0;
    int64_t m_size = 0;
    int64_t m_position = 0;
    bool m_readOnly = true;
    bool m_strict = true;
};

}  // namespace korvex
