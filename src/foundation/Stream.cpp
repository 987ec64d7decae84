#include "foundation/Stream.h"

#include <vector>

#include "foundation/Errors.h"

namespace korvex {

void TStream::ReadBuffer(void* buffer, size_t count) {
    if (Read(buffer, count) != count) throw EFileError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (Write(buffer, count) != count) throw EFileError("Stream write error");
}

int64_t CopyStream(TStream* source, TStream* destination, bool fromStart) {
    if (!source || !destination) return 0;
    if (fromStart) source->SetPosition(0);
    std::vector<char> piece(32768);
    int64_t copied = 0;
    while (const size_t got = source->Read(piece.data(), piece.size())) {
        destination->WriteBuffer(piece.data(), got);
        copied += static_cast<int64_t>(got);
    }
    return copied;
}

}  // namespace korvex
