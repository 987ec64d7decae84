// The byte stream every file-handling core reads and writes through (Pre-Load files, change
// scripts, CSV, Base64 of blobs): read and write at a position, seek from the beginning, the
// current position or the end, and a size. TMemoryStream and TFileStream are the two concrete
// streams; TSubStream shows a window of another stream. A stream is used by one thread at a time.
//
// Read answers how many bytes it read (0 at the end); Write answers how many it wrote. Failures
// of the medium (a disk that cannot be read or is full) raise EFileError rather than answering a
// short count, so nothing is lost silently.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Answers the new position; a position before the beginning becomes 0.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

    // Read or write exactly `count` bytes, raising EFileError when the stream gives fewer.
    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count);
};

// Copies `source` to `destination` from the source's position (from its start when `fromStart`)
// in pieces of 32768 bytes until a read answers nothing; answers the bytes copied. An absent
// source or destination copies nothing.
int64_t CopyStream(TStream* source, TStream* destination, bool fromStart);

}  // namespace korvex
