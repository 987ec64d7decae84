// A stream over bytes held in memory. Writing past the end extends the data (a gap left by
// seeking past the end is filled with zero bytes).
#pragma once

#include <string>

#include "foundation/Stream.h"

namespace korvex {

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : m_data(std::move(data)) {}

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(m_data.size()); }

    const std::string& Data() const { return m_data; }
    void Clear();  // no data, position 0

private:
    std::string m_data;
    int64_t m_position = 0;
};

}  // namespace korvex
