// TScratchBuffer: zero-filled memory for a scratch array of many megabytes (a run of index
// entries being sorted, records waiting to be written). Large buffers are mapped from the system
// directly and ask for huge pages where the system gives them on request, so that filling
// one costs a few page faults instead of one per 4 KB page; small ones come from the heap. It
// owns its memory and gives it back in its destructor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

class TScratchBuffer {
public:
    TScratchBuffer() = default;
    // Throws std::bad_alloc when the memory is not there.
    explicit TScratchBuffer(size_t bytes);
    ~TScratchBuffer();
    TScratchBuffer(TScratchBuffer&& other) noexcept;
    TScratchBuffer& operator=(TScratchBuffer&& other) noexcept;
    TScratchBuffer(const TScratchBuffer&) = delete;
    TScratchBuffer& operator=(const TScratchBuffer&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // The buffer as an array of a trivial type (Size() / sizeof(T) of them).
    template <typename T>
    T* As() const {
        return reinterpret_cast<T*>(m_data);
    }

private:
    void Release();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

}  // namespace korvex
