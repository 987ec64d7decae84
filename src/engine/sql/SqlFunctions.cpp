#include "engine/sql/SqlFunctions.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "engine/sql/SqlDateText.h"
#include "engine/sql/SqlUnicode.h"

namespace korvex {

namespace {

std::string_view TextArg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
    sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

template <std::string (*Map)(std::string_view)>
void CaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    ResultText(ctx, Map(TextArg(argv[0])));
}

void DateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto ts = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? ParseSqlTimestamp(TextArg(argv[0])) : std::nullopt;
    if (!ts) return sqlite3_result_null(ctx);
    ResultText(ctx, IsoDate(static_cast<int32_t>(*ts / 86400000)));
}

void TimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string_view text = TextArg(argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_null(ctx);
    if (auto t = ParseSqlTime(text)) return ResultText(ctx, IsoTime(*t));
    if (auto ts = ParseSqlTimestamp(text)) return ResultText(ctx, IsoTime(static_cast<int32_t>(*ts % 86400000)));
    sqlite3_result_null(ctx);
}

void TimestampFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto ts = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? ParseSqlTimestamp(TextArg(argv[0])) : std::nullopt;
    if (!ts) return sqlite3_result_null(ctx);
    ResultText(ctx, IsoTimestamp(*ts));
}

void BooleanFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL: return sqlite3_result_null(ctx);
        case SQLITE_TEXT: {
            const std::string u = UpperUtf8(TextArg(argv[0]));
            if (u == "TRUE" || u == "T" || u == "YES" || u == "Y") return sqlite3_result_int(ctx, 1);
            if (u == "FALSE" || u == "F" || u == "NO" || u == "N") return sqlite3_result_int(ctx, 0);
            return sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0);
        }
        default: sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0);
    }
}

int NoCaseCollation(void*, int la, const void* a, int lb, const void* b) {
    return CompareUtf8NoCase(std::string_view(static_cast<const char*>(a), static_cast<size_t>(la)),
                             std::string_view(static_cast<const char*>(b), static_cast<size_t>(lb)));
}

}  // namespace

void RegisterSqlFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, CaseFunction<UpperUtf8>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, CaseFunction<LowerUtf8>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kx_date", 1, flags, nullptr, DateFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kx_time", 1, flags, nullptr, TimeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kx_timestamp", 1, flags, nullptr, TimestampFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kx_boolean", 1, flags, nullptr, BooleanFunction, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, NoCaseCollation, nullptr);
}

}  // namespace korvex
