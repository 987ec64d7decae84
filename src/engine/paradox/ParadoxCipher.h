// TPxCipher: the scrambling of password-protected Paradox tables. Data blocks of .db and .px
// files (never their headers) and the whole .mb file are scrambled in 256-byte units keyed by a
// 32-bit value derived from the password and stored in the table's header. The cipher is a
// value the table's files keep; it owns nothing. Layout: docs/formats/paradox.md, "Passwords".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvex {

// The header's key for a password; 0 (no protection) for the empty password.
uint32_t PxPasswordKey(std::string_view password);

class TPxCipher {
public:
    enum class TKind { None, Blocks, Blob };

    TPxCipher() = default;
    // Data blocks of `blockSize` bytes after a header of `headerSize` bytes (.db, .px).
    static TPxCipher ForBlocks(uint32_t key, uint64_t headerSize, uint32_t blockSize);
    // The whole file in 256-byte units (.mb).
    static TPxCipher ForBlob(uint32_t key);

    bool Active() const { return m_kind != TKind::None; }
    // Bytes before this offset are stored as they are.
    uint64_t Start() const { return m_start; }
    // Scrambling works on whole units from Start(): data blocks, or 256 bytes.
    uint64_t UnitSize() const { return m_unit; }
    // `data` holds whole units beginning at `offset`, a unit boundary at or after Start().
    void Decrypt(uint64_t offset, uint8_t* data, size_t size) const;
    void Encrypt(uint64_t offset, uint8_t* data, size_t size) const;

private:
    void Apply(uint64_t offset, uint8_t* data, size_t size, bool encrypt) const;

    TKind m_kind = TKind::None;
    uint32_t m_key = 0;
    uint64_t m_start = 0;
    uint64_t m_unit = 256;
};

}  // namespace korvex
