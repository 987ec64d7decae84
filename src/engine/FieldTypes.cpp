#include "engine/FieldTypes.h"

namespace korvex {

bool IsBlobType(TFieldType type) {
    switch (type) {
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftOraBlob:
        case TFieldType::ftOraClob:
            return true;
        default:
            return false;
    }
}

}  // namespace korvex
