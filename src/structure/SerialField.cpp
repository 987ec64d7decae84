#include "structure/SerialField.h"

#include <fstream>

#include "foundation/Errors.h"

namespace korvex {

namespace {

constexpr std::streamoff kLastSerialOffset = 73;
constexpr std::streamoff kFieldCountOffset = 0x21;
constexpr std::streamoff kFieldArrayLevel3 = 0x58;
constexpr std::streamoff kFieldArrayHigher = 0x78;
constexpr unsigned char kTypeLong = 0x04;
constexpr unsigned char kTypeAutoInc = 0x16;

Exception CannotWrite(const std::string& path) {
    return Exception("Cannot write to file " + path);
}

}  // namespace

int32_t ReadLastSerial(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[4];
    if (!in || !in.seekg(kLastSerialOffset) || !in.read(reinterpret_cast<char*>(b), 4))
        return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 |
                                static_cast<uint32_t>(b[3]) << 24);
}

void WriteLastSerial(const std::string& path, int32_t value) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw CannotWrite(path);
    const auto u = static_cast<uint32_t>(value);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    if (!f.seekp(kLastSerialOffset) || !f.write(b, 4) || !f.flush()) throw CannotWrite(path);
}

void PatchSerialFieldType(const std::string& path, int fieldIndex, int tableLevel, bool on) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) throw CannotWrite(path);
    unsigned char count[2] = {0, 0};
    if (!f.seekg(kFieldCountOffset) || !f.read(reinterpret_cast<char*>(count), 2))
        throw Exception("Wrong field-change requested!");
    if (fieldIndex < 0 || fieldIndex >= (count[0] | count[1] << 8))
        throw Exception("Wrong field-change requested!");
    const std::streamoff at =
        (tableLevel == 3 ? kFieldArrayLevel3 : kFieldArrayHigher) + 2 * fieldIndex;
    unsigned char typeSize[2] = {0, 0};
    if (!f.seekg(at) || !f.read(reinterpret_cast<char*>(typeSize), 2))
        throw Exception("Wrong field-change requested!");
    if (typeSize[1] != 4 || (typeSize[0] != kTypeLong && typeSize[0] != kTypeAutoInc))
        throw Exception("Wrong field-change requested!");
    const char type = static_cast<char>(on ? kTypeAutoInc : kTypeLong);
    if (!f.seekp(at) || !f.write(&type, 1) || !f.flush()) throw CannotWrite(path);
}

}  // namespace korvex
