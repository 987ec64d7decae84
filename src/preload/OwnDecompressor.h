// TOwnDecompressor: reads the content of one Pre-Load item by inflating its stored zlib
// stream (RFC 1950) from a window of the container file. It shares ownership of the file, so
// it stays valid after the reader that made it is gone. The stored stream must inflate to
// exactly the length the directory entry declares; anything else is a damaged file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Errors.h"

namespace korvex {

class TPlfFile;

// A damaged Pre-Load File: bad directory, bad block or bad compressed data.
class EPreLoadDamaged : public Exception {
public:
    explicit EPreLoadDamaged(const std::string& detail = "");
};

class TOwnDecompressor {
public:
    // Requires: the window [origin, origin + storedLength) lies inside the file.
    TOwnDecompressor(std::shared_ptr<const TPlfFile> file, int64_t origin, int64_t storedLength,
                     int64_t uncompressedLength);
    ~TOwnDecompressor();
    TOwnDecompressor(const TOwnDecompressor&) = delete;
    TOwnDecompressor& operator=(const TOwnDecompressor&) = delete;

    // Up to `count` bytes of content; 0 at the end. Throws EPreLoadDamaged.
    size_t Read(void* buffer, size_t count);
    // Moves to a content position (clamped to 0..Size); forward moves inflate and drop, a
    // backward move inflates again from the start. Answers the new position.
    int64_t SetPosition(int64_t position);
    int64_t Position() const { return m_produced; }
    int64_t Size() const { return m_size; }
    // The rest of the content, read in pieces.
    std::string ReadAll();

private:
    struct TState;
    void Restart();
    void FillInput();
    void CheckEnd();

    std::shared_ptr<const TPlfFile> m_file;
    int64_t m_origin;
    int64_t m_stored;
    int64_t m_size;
    int64_t m_consumed = 0;  // stored bytes handed to the inflater
    int64_t m_produced = 0;  // content bytes returned
    bool m_ended = false;
    std::unique_ptr<TState> m_state;
};

}  // namespace korvex
