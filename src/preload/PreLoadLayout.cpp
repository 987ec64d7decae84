#include "preload/PreLoadLayout.h"

#include <algorithm>
#include <ctime>
#include <cstring>

#include "engine/DateUtil.h"

namespace korvex {

const char* const kPlfDamagedText = "Inicializační soubor je poškozen!";
const char* const kPlfWrongVersionText = "Špatná verze inicializačního souboru!";

void PutInt32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

std::array<uint8_t, kPlfEntrySize> TPlfEntry::Encode() const {
    std::array<uint8_t, kPlfEntrySize> out{};
    PutInt32(&out[0], DataOffset);
    PutInt32(&out[4], StoredLength);
    PutInt32(&out[8], UncompressedLength);
    PutInt32(&out[12], Slack);
    std::copy(Date.begin(), Date.end(), out.begin() + 16);
    PutInt32(&out[20], Reserved);
    const size_t n = std::min<size_t>(StoredName.size(), kPlfMaxNameLength);
    out[24] = static_cast<uint8_t>(n);
    std::memcpy(&out[25], StoredName.data(), n);
    return out;
}

TPlfEntry TPlfEntry::Decode(const uint8_t* bytes) {
    TPlfEntry e;
    e.DataOffset = GetInt32(bytes);
    e.StoredLength = GetInt32(bytes + 4);
    e.UncompressedLength = GetInt32(bytes + 8);
    e.Slack = GetInt32(bytes + 12);
    std::copy(bytes + 16, bytes + 20, e.Date.begin());
    e.Reserved = GetInt32(bytes + 20);
    // The name field is 16 bytes; a length byte above 15 cannot be honoured within it.
    const size_t n = std::min<size_t>(bytes[24], kPlfMaxNameLength);
    e.StoredName.assign(reinterpret_cast<const char*>(bytes + 25), n);
    return e;
}

std::array<uint8_t, 4> PackPlfDate(int32_t days) {
    if (days <= 0) days = TodayDays();
    const TCivilDate d = CivilFromDays(days);
    const int year = d.Year - 2000;
    if (year < -128 || year > 127) return {};  // the format cannot hold it; reads as no date
    return {static_cast<uint8_t>(static_cast<int8_t>(year)), static_cast<uint8_t>(d.Month),
            static_cast<uint8_t>(d.Day), 0};
}

int32_t UnpackPlfDate(const std::array<uint8_t, 4>& date) {
    const int year = 2000 + static_cast<int8_t>(date[0]);
    const int month = date[1];
    const int day = date[2];
    if (!IsValidDate(year, month, day)) return 0;
    return DaysFromCivil(year, month, day);
}

int32_t TodayDays() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace korvex
