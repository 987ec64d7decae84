#include "preload/PlfTableText.h"

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/DateUtil.h"
#include "engine/Field.h"
#include "foundation/Errors.h"
#include "preload/PlfBase64.h"
#include "preload/PlfValueText.h"

namespace korvex {

namespace {

bool IsAutoInc(const TField& f) { return f.DataType() == TFieldType::ftAutoInc; }

void Step(const TPlfProgress& progress, int64_t done) {
    if (progress && !progress(done)) throw EAbort();
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<TField*> ChosenFields(TDataSet& ds, const std::vector<std::string>& names) {
    std::vector<TField*> fields;
    if (names.empty()) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (!IsAutoInc(ds.Fields(i))) fields.push_back(&ds.Fields(i));
    } else {
        for (const auto& n : names) fields.push_back(&ds.FieldByName(n));
    }
    return fields;
}

// A reading position in a line of table text; NUL or the end of the text ends it.
struct TTextCursor {
    std::string_view text;
    size_t pos = 0;
    explicit TTextCursor(std::string_view t) : text(t) {}
    char Peek(size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }
    bool AtEnd() const { return Peek() == '\0'; }
};

// A quoted text at the cursor: doubled quotes stand for one; without a closing quote it runs
// to the end. The cursor moves past the closing quote.
std::string ReadQuoted(TTextCursor& c) {
    std::string out;
    ++c.pos;
    while (!c.AtEnd()) {
        const char ch = c.text[c.pos++];
        if (ch != '"') {
            out += ch;
        } else if (c.Peek() == '"') {
            out += '"';
            ++c.pos;
        } else {
            break;
        }
    }
    return out;
}

// The text up to CR, LF or NUL; the cursor moves past one CR and one LF.
std::string ReadLine(TTextCursor& c) {
    const size_t start = c.pos;
    while (!c.AtEnd() && c.Peek() != '\r' && c.Peek() != '\n') ++c.pos;
    std::string line(c.text.substr(start, c.pos - start));
    if (c.Peek() == '\r') ++c.pos;
    if (c.Peek() == '\n') ++c.pos;
    return line;
}

bool IsControl(char c) { return c >= 1 && c <= 32; }

void SkipControls(TTextCursor& c) {
    while (IsControl(c.Peek())) ++c.pos;
}

// The text up to the next ";" (or the end); the cursor moves past the ";".
std::string UpToSemicolon(TTextCursor& c) {
    const size_t semi = c.text.find(';', c.pos);
    const size_t end = semi == std::string_view::npos ? c.text.size() : semi;
    std::string out(c.text.substr(c.pos, end - c.pos));
    c.pos = semi == std::string_view::npos ? end : semi + 1;
    return out;
}

void ImportLine(TDataSet& ds, std::string_view line, const std::vector<TField*>& columns) {
    ds.Append();
    try {
        TTextCursor c(line);
        for (TField* field : columns) {
            SkipControls(c);
            if (c.AtEnd()) break;
            if (c.Peek() == '"') {
                const std::string text = ReadQuoted(c);
                SkipControls(c);
                if (c.Peek() == ';') ++c.pos;
                if (field) SetFieldFromPlfText(*field, text);
            } else if (c.Peek() == '$' && (c.Peek(1) == 'B' || c.Peek(1) == 'b') && c.Peek(2) == ':') {
                c.pos += 3;
                const std::string encoded = UpToSemicolon(c);
                if (field && field->IsBlob()) field->SetAsBytes(PlfDecodeBase64(encoded));
            } else {
                const std::string text = UpToSemicolon(c);
                if (field && text == "NULL") field->Clear();
                else if (field) SetFieldFromPlfText(*field, text);
            }
        }
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

std::vector<TField*> HeaderColumns(TDataSet& ds, std::string header) {
    if (!header.empty() && header.front() == '@') header.erase(0, 1);
    std::vector<TField*> columns;
    TTextCursor c(header);
    while (!c.AtEnd()) {
        const std::string name(TrimControls(UpToSemicolon(c)));
        TField* f = ds.FindField(name);
        columns.push_back(f && !IsAutoInc(*f) && !f->ReadOnly() ? f : nullptr);
    }
    return columns;
}

}  // namespace

std::string PlfValueText(const TField& field) {
    if (field.IsBlob()) {
        const std::string bytes = field.AsBytes();
        return bytes.empty() ? "NULL" : "$B:" + PlfEncodeBase64(bytes);
    }
    if (field.IsNull()) return "NULL";
    const TFieldType type = field.DataType();
    // A date before 0001-01-01 has no day.month.year text; it would read back as another date.
    if ((type == TFieldType::ftDate || type == TFieldType::ftDateTime) && field.AsDateTime() < kMsecsPerDay)
        return "NULL";
    switch (type) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftWideString:
            return Quoted(field.AsString());
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint: case TFieldType::ftVariant:
            return field.AsString();
        case TFieldType::ftBoolean: return field.AsBoolean() ? "1" : "0";
        case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD:
            return FormatPlfNumber(field.AsFloat());
        case TFieldType::ftDate: return FormatPlfDate(static_cast<int32_t>(field.AsDateTime() / kMsecsPerDay));
        case TFieldType::ftTime: return FormatPlfTime(static_cast<int32_t>(field.AsDateTime() % kMsecsPerDay));
        case TFieldType::ftDateTime: return FormatPlfDateTime(field.AsDateTime());
        default: return "";
    }
}

void SetFieldFromPlfText(TField& field, std::string_view text) {
    switch (field.DataType()) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftWideString:
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftLargeint: case TFieldType::ftVariant:
            return field.SetAsString(std::string(text));
        case TFieldType::ftBoolean:
            if (!text.empty() && text[0] == '0') field.SetAsBoolean(false);
            else if (!text.empty() && text[0] >= '1' && text[0] <= '9') field.SetAsBoolean(true);
            return;
        case TFieldType::ftFloat: case TFieldType::ftCurrency:
            if (const auto v = ParsePlfNumber(text)) field.SetAsFloat(*v);
            return;
        case TFieldType::ftBCD:  // kept as its decimal text, so no digit is lost
            if (ParsePlfNumber(text)) field.SetAsString(std::string(TrimControls(text)));
            return;
        case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime:
            break;
        default:
            return;
    }
    const auto dt = ParsePlfDateTime(text);
    if (!dt) return;
    if (field.DataType() == TFieldType::ftTime) return field.SetAsDateTime(dt->Msecs);
    if (dt->Days > 0) field.SetAsDateTime(dt->AsDateTime());  // a date needs its date part
}

std::string TableToPlfText(TDataSet& dataSet, const std::vector<std::string>& fieldNames,
                           const TPlfProgress& progress) {
    if (!dataSet.Active()) dataSet.Open();
    const std::vector<TField*> fields = ChosenFields(dataSet, fieldNames);
    if (fields.empty()) return "";
    std::string text = "@";
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? ";" : "") + fields[i]->FieldName();
    text += "\r\n";
    TBookmarkGuard position(dataSet);
    TDisableControlsGuard controls(dataSet);
    int64_t done = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        for (size_t i = 0; i < fields.size(); ++i) text += (i ? ";" : "") + PlfValueText(*fields[i]);
        text += "\r\n";
        Step(progress, ++done);
    }
    return text;
}

bool LoadPlfText(TDataSet& dataSet, std::string_view text, const TPlfProgress& progress) {
    TTextCursor cursor(text);
    const std::vector<TField*> columns = HeaderColumns(dataSet, ReadLine(cursor));
    bool any = false;
    for (TField* f : columns) any = any || f != nullptr;
    if (!any) return false;
    TDisableControlsGuard controls(dataSet);
    int64_t done = 0;
    while (!cursor.AtEnd()) {
        const std::string line = ReadLine(cursor);
        if (line.empty()) continue;
        ImportLine(dataSet, line, columns);
        Step(progress, ++done);
    }
    dataSet.First();
    return true;
}

}  // namespace korvex
