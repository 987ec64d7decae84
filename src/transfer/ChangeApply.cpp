#include "transfer/ChangeApply.h"

#include "engine/DataSet.h"
#include "engine/EngineError.h"
#include "engine/FieldText.h"
#include "engine/Field.h"
#include "engine/ValueOps.h"
#include "preload/PlfBase64.h"
#include "foundation/TextScan.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

namespace {

bool IsOneOf(std::string_view value, std::string_view a, std::string_view b) {
    return value == a || value == b;
}

void AssignDate(TField& field, const std::string& value) {
    if (value.empty()) return field.Clear();
    const bool withTime = field.DataType() == TFieldType::ftDateTime;
    const auto ms = ParseCsnvDateTime(value, withTime);
    if (!ms)
        throw EDBEngineError(kErrValueOutOfRange, "'" + value + "' is not a valid date for field '" +
                                                      field.FieldName() + "'");
    field.SetAsDateTime(*ms);
}

void AssignValue(TField& field, const std::string& value, bool quoted) {
    switch (field.DataType()) {
        case TFieldType::ftAutoInc:
            return;
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftLargeint: case TFieldType::ftCurrency: case TFieldType::ftFloat:
        case TFieldType::ftBCD:
            // Numbers are written with "." and the engine reads "." in every locale.
            if (IsOneOf(value, "&", "%")) return field.Clear();
            return field.SetAsString(value);
        case TFieldType::ftBoolean:
            if (value.empty()) return field.Clear();
            return field.SetAsBoolean(value != "0");
        case TFieldType::ftDate: case TFieldType::ftDateTime:
            return AssignDate(field, value);
        default:
            break;
    }
    if (field.IsBlob()) {
        if (!quoted && value == "*") return;  // the writer's placeholder: content not recorded
        if (value.size() >= 3 && SameTextNoCase(value.substr(0, 3), "$B:"))
            return field.SetAsBytes(PlfDecodeBase64(std::string_view(value).substr(3)));
    }
    field.SetAsString(value);
}

void SkipListBlanks(TTextCursor& cursor) {
    while (cursor.Peek() == ' ' || cursor.Peek() == '\t' || cursor.Peek() == ',') ++cursor.pos;
}

}  // namespace

void SetFieldsFromList(TDataSet& dataSet, std::string_view fieldList) {
    TTextCursor cursor(fieldList);
    while (SkipBlanks(cursor), !cursor.AtEnd()) {
        std::string name = TakeToken(cursor, '=');
        while (!name.empty() && IsBlank(name.back())) name.pop_back();
        SkipBlanks(cursor);
        const bool quoted = cursor.Peek() == '"';
        std::string value;
        if (quoted) {
            value = ReadQuoted(cursor);
        } else {
            const size_t comma = fieldList.find(',', cursor.pos);
            const size_t end = comma == std::string_view::npos ? fieldList.size() : comma;
            value = std::string(fieldList.substr(cursor.pos, end - cursor.pos));
            cursor.pos = end;
        }
        SkipListBlanks(cursor);
        if (TField* field = dataSet.FindField(name)) AssignValue(*field, value, quoted);
    }
}

bool LocateKey(TDataSet& dataSet, TField& keyField, const std::string& key) {
    if (!key.empty() && key.front() == '\'')
        throw Exception("CSNV: Cannot locate on complex key!!!");
    try {
        return dataSet.Locate(keyField.FieldName(), TValue::Text(key), {TLocateOption::loCaseInsensitive});
    } catch (const EDBEngineError& e) {
        // A key that is no value of the key field's kind names no record.
        if (e.ErrorCode() == kErrInvalidValueText || e.ErrorCode() == kErrValueOutOfRange) return false;
        throw;
    }
}

TApplyResult ApplyChangeLine(TDataSet& dataSet, std::string_view line, TField& keyField) {
    TApplyResult result;
    const auto parsed = ParseCsnvLine(line);
    if (!parsed) return result;
    const auto post = [&](bool append) {
        append ? dataSet.Append() : dataSet.Edit();
        try {
            SetFieldsFromList(dataSet, parsed->FieldList);
            dataSet.Post();
        } catch (...) {
            dataSet.Cancel();
            throw;
        }
        result.Applied = true;
    };
    switch (parsed->Kind) {
        case '*':
            if (!parsed->FieldList.empty() && LocateKey(dataSet, keyField, parsed->Key)) post(false);
            break;
        case '+':
            if (parsed->FieldList.empty()) break;
            post(true);
            if (keyField.AsString() != parsed->Key)
                result.KeyMapping = QuoteText(parsed->Key) + "=" + QuoteText(keyField.AsString());
            break;
        case '-':
            if (LocateKey(dataSet, keyField, parsed->Key)) {
                dataSet.Delete();
                result.Applied = true;
            }
            break;
        default:
            break;
    }
    return result;
}

}  // namespace korvex
