#include "transfer/ChangeScriptText.h"

#include <charconv>

#include "engine/DataSet.h"
#include "engine/DateText.h"
#include "engine/DateUtil.h"
#include "engine/Field.h"
#include "preload/PlfBase64.h"
#include "foundation/Errors.h"
#include "foundation/TextScan.h"
#include "transfer/ProgressHook.h"

namespace korvex {

namespace {

constexpr std::string_view kDateFormat = "dd.mm.yyyy";

}  // namespace

bool IsNumericFieldType(TFieldType t) {
    switch (t) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint: case TFieldType::ftFloat:
        case TFieldType::ftCurrency: case TFieldType::ftBCD:
            return true;
        default:
            return false;
    }
}

namespace {

std::string DateTimeText(const TField& field) {
    if (field.IsNull()) return "\"\"";
    const int64_t ms = field.AsDateTime();
    const auto days = static_cast<int32_t>(ms / kMsecsPerDay);
    const auto time = static_cast<int32_t>(ms % kMsecsPerDay);
    switch (field.DataType()) {
        case TFieldType::ftDate: return QuoteText(FormatDate(days, kDateFormat));
        case TFieldType::ftTime: return QuoteText(FormatTime(time));
        default: return QuoteText(FormatDate(days, kDateFormat) + " " + FormatTime(time));
    }
}

std::optional<int> Number(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string QuoteText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsnvValueText(const TField& field) {
    const TFieldType t = field.DataType();
    if (field.IsBlob()) return "*";
    if (t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString)
        return QuoteText(field.AsString());
    if (IsNumericFieldType(t)) return field.IsNull() ? "%" : field.AsString();
    if (t == TFieldType::ftBoolean) return field.AsBoolean() ? "1" : "0";
    if (t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime)
        return DateTimeText(field);
    return "";
}

std::string CsnvBlobText(const TField& field) {
    return QuoteText("$B:" + PlfEncodeBase64(field.AsBytes()));
}

std::optional<TCsnvLine> ParseCsnvLine(std::string_view line) {
    if (line.empty()) return std::nullopt;
    TCsnvLine out;
    out.Kind = line[0];
    TTextCursor cursor(line, 1);
    while (cursor.Peek() == ' ' || cursor.Peek() == '\t') ++cursor.pos;
    if (cursor.Peek() != '"') return std::nullopt;
    out.KeyBegin = cursor.pos;
    out.Key = ReadQuoted(cursor);
    out.KeyEnd = cursor.pos;
    size_t pos = cursor.pos;
    while (pos < line.size() && std::string_view("\t\r\n (:").find(line[pos]) != std::string_view::npos)
        ++pos;
    size_t end = line.size();
    while (end > pos && std::string_view("\t\r\n )").find(line[end - 1]) != std::string_view::npos)
        --end;
    out.FieldList = std::string(line.substr(pos, end - pos));
    return out;
}

bool CsnvRecordComplete(std::string_view text) {
    const auto parsed = ParseCsnvLine(text);
    const size_t from = parsed ? parsed->KeyEnd : 1;
    int depth = 0;
    bool opened = false;
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;  // a doubled quote toggles twice
        else if (!quoted && c == '(') ++depth, opened = true;
        else if (!quoted && c == ')') --depth;
    }
    return opened && depth <= 0 && !quoted;
}

std::optional<int64_t> ParseCsnvDateTime(std::string_view text, bool withTime) {
    TTextCursor cursor(text);
    const std::string day = TakeToken(cursor, '.');
    const std::string month = TakeToken(cursor, '.');
    std::string rest = TakeToken(cursor, '\0');
    const size_t blank = rest.find(' ');
    const std::string year = rest.substr(0, blank);
    const std::string time = blank == std::string::npos ? "" : rest.substr(blank + 1);
    const int d = Number(day).value_or(31);
    const int m = Number(month).value_or(12);
    const int y = Number(year).value_or(1899);
    if (!IsValidDate(y, m, d)) return std::nullopt;
    int64_t ms = static_cast<int64_t>(DaysFromCivil(y, m, d)) * kMsecsPerDay;
    if (withTime && !time.empty()) {
        const auto t = ParseTime(time);
        if (!t) return std::nullopt;
        ms += *t;
    }
    return ms;
}

void StepProgress(TDataSet& dataSet, int64_t done) {
    TProgressHook* hook = CurrentProgressHook();
    if (!hook) return;
    bool abort = false;
    hook->Progress(dataSet, done, abort);
    if (abort) throw EAbort();
}

}  // namespace korvex
