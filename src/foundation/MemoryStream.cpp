#include "foundation/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace korvex {

size_t TMemoryStream::Read(void* buffer, size_t count) {
    const auto size = static_cast<int64_t>(m_data.size());
    if (m_position >= size || count == 0) return 0;
    const size_t got = std::min(count, static_cast<size_t>(size - m_position));
    std::memcpy(buffer, m_data.data() + m_position, got);
    m_position += static_cast<int64_t>(got);
    return got;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    const auto at = static_cast<size_t>(m_position);
    if (at + count > m_data.size()) m_data.resize(at + count, '\0');
    std::memcpy(m_data.data() + at, buffer, count);
    m_position += static_cast<int64_t>(count);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? m_position
                                                          : Size();
    m_position = std::max<int64_t>(0, base + offset);
    return m_position;
}

void TMemoryStream::Clear() {
    m_data.clear();
    m_position = 0;
}

}  // namespace korvex
