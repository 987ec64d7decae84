// Field values of Paradox records: the mapping between the engine's field kinds and the
// format's type codes, and the decoding and encoding of the fixed-size values stored in a
// record (docs/formats/paradox.md, "Field values"). Blob fields are handled by TPxBlobFile.
#pragma once

#include <cstdint>

#include "engine/FieldTypes.h"
#include "engine/Value.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

bool IsPxBlobCode(uint8_t code);
// The lowest table level that holds a field of this type code.
int PxMinLevel(uint8_t code);

// The engine's description of a stored field (FieldNo is 1-based).
TFieldDef PxFieldDef(const TPxField& field, int fieldNo);
// The stored field for a definition to create; throws EDBEngineError for a kind or size the
// format cannot hold.
TPxField PxFieldFromDef(const TFieldDef& def);

// Requires: a non-blob field and its Bytes bytes at p. All-zero bytes are a null.
TValue DecodePxValue(const TPxField& field, const uint8_t* p);
// Writes the field's bytes at p (a null clears them). Throws EDBEngineError (value out of
// range, wrong kind) naming the field.
void EncodePxValue(const TPxField& field, const TValue& value, uint8_t* p);

// Big-endian helpers shared by the index and blob code.
uint32_t GetBE32(const uint8_t* p);
void PutBE16(uint8_t* p, uint32_t v);
int16_t DecodePxShort(const uint8_t* p);
void EncodePxShort(int16_t v, uint8_t* p);

}  // namespace korvex
