// What a person is shown of a field value, in the grid and in exports: the value's text form,
// except that a binary blob (graphic, OLE, formatted memo, binary) shows a placeholder naming
// its kind instead of its bytes, and a value the driver could not read shows as marked.
// Pure functions; text memos keep their whole content.
#pragma once

#include <string>

#include "engine/FieldTypes.h"
#include "engine/Value.h"

namespace korvex {

// Shown in place of a value the driver could not read (see TValue::Unreadable).
inline constexpr const char* kUnreadableText = "(Unreadable)";

// The placeholder of a binary blob field ("(Graphic)", "(OLE)", "(Binary)", …), or nullptr
// for a field whose value is shown as text.
const char* BlobPlaceholder(const TFieldDef& def);

// The shown text of `value` in a field of `def`: "" for null, kUnreadableText for an
// unreadable value, the placeholder for a non-empty binary blob, else ValueToText.
std::string ShownValueText(const TFieldDef& def, const TValue& value);

}  // namespace korvex
