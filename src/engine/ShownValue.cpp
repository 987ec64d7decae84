#include "engine/ShownValue.h"

#include "engine/FieldText.h"

namespace korvex {

const char* BlobPlaceholder(const TFieldDef& def) {
    switch (def.DataType) {
        case TFieldType::ftGraphic: return def.NativeType == 'P' ? "(Picture)" : "(Graphic)";
        case TFieldType::ftParadoxOle: return "(OLE)";
        case TFieldType::ftDBaseOle: return "(General)";
        case TFieldType::ftFmtMemo: return "(Formatted memo)";
        case TFieldType::ftBlob: case TFieldType::ftTypedBinary: case TFieldType::ftOraBlob:
            return "(Binary)";
        default: return nullptr;
    }
}

std::string ShownValueText(const TFieldDef& def, const TValue& value) {
    if (value.IsUnreadable()) return kUnreadableText;
    if (value.IsNull()) return {};
    const char* placeholder = BlobPlaceholder(def);
    if (placeholder && !value.AsBytes().empty()) return placeholder;
    return ValueToText(value);
}

}  // namespace korvex
