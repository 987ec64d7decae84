#include "foundation/SubStream.h"

#include <algorithm>

namespace korvex {

TSubStream::TSubStream(TStream* base, int64_t size, int64_t origin) : m_base(base) {
    if (!m_base) throw EInvalidOperation("Invalid sub-stream operation!");
    const int64_t baseSize = m_base->Size();
    m_origin = origin < 0 ? m_base->Position() : origin;
    m_size = size < 0 ? baseSize - m_origin : size;
    if (m_size < 0 || m_origin + m_size > baseSize)
        throw EInvalidOperation("Invalid sub-stream operation!");
}

size_t TSubStream::Read(void* buffer, size_t count) {
    const int64_t left = m_size - m_position;
    if (left <= 0 || count == 0) return 0;
    m_base->SetPosition(m_origin + m_position);
    const size_t got = m_base->Read(buffer, std::min(count, static_cast<size_t>(left)));
    m_position += static_cast<int64_t>(got);
    return got;
}

size_t TSubStream::Write(const void* buffer, size_t count) {
    if (m_readOnly) throw EInvalidOperation("Sub-Stream is read-only!");
    m_base->SetPosition(m_origin + m_position);
    const int64_t left = std::max<int64_t>(0, m_size - m_position);
    if (static_cast<int64_t>(count) > left) {
        if (m_strict) throw ESubStreamOverflow();
        count = static_cast<size_t>(left);
    }
    if (count == 0) return 0;
    const size_t put = m_base->Write(buffer, count);
    m_position += static_cast<int64_t>(put);
    return put;
}

int64_t TSubStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? m_position
                                                          : m_size;
    m_position = std::clamp<int64_t>(base + offset, 0, m_size);
    return m_position;
}

}  // namespace korvex
