#include "engine/Field.h"

#include <cmath>

#include "engine/DataSet.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/FieldText.h"

namespace korvex {

namespace {

bool IsNumeric(TFieldType type) {
    const TValueKind k = ValueKindFor(type);
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal;
}

[[noreturn]] void ThrowCannotTakeAs(const TField& field, const char* what) {
    throw EDBEngineError(kErrTypeMismatch,
                         "Field '" + field.FieldName() + "' cannot be read as " + what);
}

}  // namespace

int DefaultDisplayWidth(const TFieldDef& def) {
    using T = TFieldType;
    switch (def.DataType) {
        case T::ftString: case T::ftFixedChar: case T::ftWideString: case T::ftBytes:
        case T::ftVarBytes:
            return def.Size > 0 ? def.Size : 10;
        case T::ftSmallint: return 6;
        case T::ftWord: return 5;
        case T::ftInteger: case T::ftAutoInc: return 11;
        case T::ftLargeint: return 20;
        case T::ftBoolean: return 5;
        case T::ftFloat: case T::ftCurrency: return 15;
        case T::ftBCD: return def.Precision > 0 ? def.Precision + 2 : 20;
        case T::ftDate: return 10;
        case T::ftTime: return 8;
        case T::ftDateTime: return 19;
        default: return 10;
    }
}

TField::TField(TDataSet& dataSet, const TFieldDef& def, int index)
    : m_dataSet(dataSet),
      m_def(def),
      m_index(index),
      m_slot(index),
      m_displayWidth(DefaultDisplayWidth(def)),
      m_alignment(IsNumeric(def.DataType) ? TAlignment::taRightJustify : TAlignment::taLeftJustify),
      m_required(def.Required) {}

const TValue& TField::Value() const { return m_dataSet.FieldValue(m_slot); }

void TField::SetValue(const TValue& value) { m_dataSet.SetFieldValue(*this, value); }

void TField::SetIndex(int index) { m_dataSet.MoveField(m_index, index); }

bool TField::CanModify() const { return !m_readOnly && m_dataSet.CanModify(); }

std::string TField::AsString() const { return ValueToText(Value()); }

void TField::SetAsString(const std::string& text) { SetValue(ValueFromText(m_def, text)); }

int64_t TField::AsInteger() const {
    const TValue& v = Value();
    switch (v.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::Integer: case TValueKind::Boolean: return v.AsInteger();
        case TValueKind::Float:
            if (std::isfinite(v.AsFloat()) && std::fabs(v.AsFloat()) < 9.2e18)
                return static_cast<int64_t>(std::llround(v.AsFloat()));
            break;
        case TValueKind::Decimal:
        case TValueKind::Text: {
            TFieldDef asInteger = m_def;
            asInteger.DataType = TFieldType::ftLargeint;
            const TValue parsed = ValueFromText(asInteger, v.AsBytes());
            return parsed.IsNull() ? 0 : parsed.AsInteger();
        }
        default: break;
    }
    ThrowCannotTakeAs(*this, "an integer");
}

double TField::AsFloat() const {
    const TValue& v = Value();
    switch (v.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::Integer: case TValueKind::Boolean: return static_cast<double>(v.AsInteger());
        case TValueKind::Float: return v.AsFloat();
        case TValueKind::Decimal:
        case TValueKind::Text: {
            TFieldDef asFloat = m_def;
            asFloat.DataType = TFieldType::ftFloat;
            const TValue parsed = ValueFromText(asFloat, v.AsBytes());
            return parsed.IsNull() ? 0 : parsed.AsFloat();
        }
        default: break;
    }
    ThrowCannotTakeAs(*this, "a number");
}

bool TField::AsBoolean() const {
    const TValue& v = Value();
    switch (v.Kind()) {
        case TValueKind::Null: return false;
        case TValueKind::Boolean: case TValueKind::Integer: return v.AsInteger() != 0;
        case TValueKind::Text: {
            TFieldDef asBoolean = m_def;
            asBoolean.DataType = TFieldType::ftBoolean;
            const TValue parsed = ValueFromText(asBoolean, v.AsBytes());
            return !parsed.IsNull() && parsed.AsBoolean();
        }
        default: break;
    }
    ThrowCannotTakeAs(*this, "a logical value");
}

int64_t TField::AsDateTime() const {
    const TValue& v = Value();
    switch (v.Kind()) {
        case TValueKind::Null: return 0;
        case TValueKind::Date: return v.AsInteger() * kMsecsPerDay;
        case TValueKind::Time: case TValueKind::DateTime: return v.AsInteger();
        default: break;
    }
    ThrowCannotTakeAs(*this, "a date or time");
}

void TField::SetAsDateTime(int64_t msecs) {
    switch (ValueKindFor(m_def.DataType)) {
        case TValueKind::Date: {
            const int64_t days = msecs >= 0 ? msecs / kMsecsPerDay : -((-msecs + kMsecsPerDay - 1) / kMsecsPerDay);
            SetValue(TValue::Date(static_cast<int32_t>(days)));
            break;
        }
        case TValueKind::Time:
            SetValue(TValue::Time(static_cast<int32_t>(((msecs % kMsecsPerDay) + kMsecsPerDay) % kMsecsPerDay)));
            break;
        default:
            SetValue(TValue::DateTime(msecs));
    }
}

std::string TField::AsBytes() const {
    const TValue& v = Value();
    if (v.Kind() == TValueKind::Text || v.Kind() == TValueKind::Bytes ||
        v.Kind() == TValueKind::Decimal)
        return v.AsBytes();
    return ValueToText(v);
}

void TField::SetAsBytes(const std::string& bytes) {
    if (bytes.empty()) {
        Clear();
        return;
    }
    const TValueKind kind = ValueKindFor(m_def.DataType);
    SetValue(kind == TValueKind::Bytes ? TValue::Bytes(bytes) : TValue::Text(bytes));
}

}  // namespace korvex
