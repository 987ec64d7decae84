#include "foundation/ScratchBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace korvex {

namespace {

// A huge page; below this a buffer comes from the heap, where mapping it would gain nothing.
constexpr size_t kMapFrom = size_t{2} << 20;

}  // namespace

TScratchBuffer::TScratchBuffer(size_t bytes) : m_size(bytes) {
    if (bytes == 0) return;
    if (bytes >= kMapFrom) {
        // Mapped with room to start on a huge-page boundary; the rest is given back at once.
        const size_t span = bytes + kMapFrom;
        void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<uint8_t*>(p);
        const size_t head = (kMapFrom - reinterpret_cast<uintptr_t>(start) % kMapFrom) % kMapFrom;
        if (head > 0) ::munmap(start, head);
        if (span - head - bytes > 0) ::munmap(start + head + bytes, span - head - bytes);
        m_data = start + head;
        m_mapped = true;
#ifdef MADV_HUGEPAGE
        ::madvise(m_data, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the memory is the same
#endif
        return;
    }
    m_data = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!m_data) throw std::bad_alloc();
}

TScratchBuffer::~TScratchBuffer() { Release(); }

TScratchBuffer::TScratchBuffer(TScratchBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)), m_mapped(other.m_mapped) {}

TScratchBuffer& TScratchBuffer::operator=(TScratchBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = other.m_mapped;
    }
    return *this;
}

void TScratchBuffer::Release() {
    if (!m_data) return;
    if (m_mapped) ::munmap(m_data, m_size);
    else std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace korvex
