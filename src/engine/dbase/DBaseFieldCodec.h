// Field values of dBASE records: how each stored type maps to a TFieldDef and a TValue and
// back. Pure functions on record bytes; memo contents are the table's business, the codec
// only reads and writes the block numbers. Encodings: docs/formats/dbase.md "Field types".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/FieldTypes.h"
#include "engine/Value.h"
#include "engine/dbase/DBaseHeader.h"

namespace korvex {

TFieldDef FieldDefForDesc(const TDBaseHeader& header, const TDBaseFieldDesc& desc, int fieldNo);

// Dirty stored data (blanks, asterisks, NUL bytes, impossible dates) reads as null.
// Requires: `record` holds header.RecordSize bytes; desc is not a memo field.
TValue DecodeValue(const TDBaseHeader& header, const TDBaseFieldDesc& desc, const char* record);

// Writes `value` into the record. Throws EDBEngineError (kErrValueOutOfRange) naming the
// field when the value does not fit, never cutting it. Requires: desc is not a memo field.
void EncodeValue(const TDBaseHeader& header, const TDBaseFieldDesc& desc, const TValue& value,
                 char* record);

// The memo block a memo field points at, 0 when none; nullopt when the field holds no block
// number at all (text other than digits, a sign, or a number of 4294967295 or more): damage.
std::optional<uint32_t> ParseMemoBlock(const TDBaseHeader& header, const TDBaseFieldDesc& desc, const char* record);
// The same with damage read as 0; for writers that replace the reference anyway.
uint32_t MemoBlockOf(const TDBaseHeader& header, const TDBaseFieldDesc& desc, const char* record);
// The stored bytes of a memo reference, printable (others as "?"), for messages.
std::string MemoReferenceText(const TDBaseFieldDesc& desc, const char* record);
void SetMemoBlock(const TDBaseHeader& header, const TDBaseFieldDesc& desc, uint32_t block,
                  char* record);

// True when a memo field holds binary data (returned as Bytes) rather than text.
bool IsBinaryMemo(const TDBaseHeader& header, const TDBaseFieldDesc& desc);

// A record of blanks: spaces, with the binary fields of dBASE 7 and Visual FoxPro zeroed.
std::string BlankRecord(const TDBaseHeader& header);

}  // namespace korvex
