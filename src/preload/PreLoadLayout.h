// Byte layout of a Pre-Load File (.plf): header, directory header and directory entries.
// docs/formats/preload.md describes every offset; the constants below cite it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvex {

constexpr char kPlfMagic[8] = {'Z', 'L', 'I', 'B', '_', 'P', 'L', 'F'};
constexpr char kPlfDirMagic[8] = {'Z', 'L', 'I', 'B', '_', 'D', 'I', 'R'};
constexpr int32_t kPlfVersion = 0x173FE513;
constexpr int kPlfHeaderSize = 20;      // file header at offset 0
constexpr int kPlfDirHeaderSize = 20;   // directory header at the directory offset
constexpr int kPlfEntrySize = 40;       // entry bytes as written (after the length word)
constexpr int kPlfMaxEntrySize = 16383; // longest entry a reader accepts
constexpr int kPlfMaxNameLength = 15;   // name bytes after the length byte

extern const char* const kPlfDamagedText;      // "Inicializační soubor je poškozen!"
extern const char* const kPlfWrongVersionText; // "Špatná verze inicializačního souboru!"

// One directory entry (docs/formats/preload.md, "Directory entry").
struct TPlfEntry {
    int32_t DataOffset = 0;
    int32_t StoredLength = 0;
    int32_t UncompressedLength = 0;
    int32_t Slack = 0;
    std::array<uint8_t, 4> Date{};  // year - 2000 (signed), month, day, 0
    int32_t Reserved = 0;
    std::string StoredName;         // at most 15 bytes

    std::array<uint8_t, kPlfEntrySize> Encode() const;
    // Requires: `bytes` holds at least kPlfEntrySize bytes.
    static TPlfEntry Decode(const uint8_t* bytes);
};

void PutInt32(uint8_t* p, int32_t v);
int32_t GetInt32(const uint8_t* p);

// Date bytes of an entry from engine days (0001-01-01 = 1), and back; 0 when not a date.
std::array<uint8_t, 4> PackPlfDate(int32_t days);
int32_t UnpackPlfDate(const std::array<uint8_t, 4>& date);
int32_t TodayDays();

}  // namespace korvex
