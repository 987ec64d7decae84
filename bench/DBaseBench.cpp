// bench_dbase: the dBASE driver's share of the benchmark.
//   bench_dbase make TABLE COUNT   creates TABLE with COUNT records (timed append)
//   bench_dbase make-mdx TABLE COUNT   the same with one .mdx tag on NAME kept on every append
//   bench_dbase csv TABLE OUT      writes every record of TABLE to OUT as CSV (timed scan)
// Prints "<what> <records> records <seconds> s".
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"

using namespace korvex;

namespace {

TFieldDef Field(const char* name, char type, int size, int precision = 0) {
    TFieldDef f;
    f.Name = name;
    f.NativeType = type;
    f.Size = size;
    f.Precision = precision;
    return f;
}

void Make(const std::string& path, int64_t count, bool indexed) {
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".mdx"));
    std::vector<TIndexDef> indexes;
    if (indexed) indexes.push_back({"NAME", "NAME", {}, "", ""});
    CreateDBaseTable(path, {Field("NAME", 'C', 20), Field("QTY", 'N', 0, 10), Field("PRICE", 'N', 2, 12),
                            Field("DAY", 'D', 0), Field("OK", 'L', 0)},
                     indexes, {});
    TDBaseTable t(path, {});
    const int32_t day0 = DaysFromCivil(2000, 1, 1);
    for (int64_t i = 0; i < count; ++i) {
        t.InsertRecord({TValue::Text("name " + std::to_string(i % 100000)), TValue::Integer(i),
                        TValue::Float(static_cast<double>(i % 10000) / 100.0), TValue::Date(day0 + static_cast<int32_t>(i % 7000)),
                        TValue::Boolean(i % 2 == 0)});
    }
}

// Appends one value as CSV text: numbers in their shortest exact form, dates as ISO dates.
void PutValue(std::string& out, const TValue& v) {
    char buf[64];
    switch (v.Kind()) {
        case TValueKind::Null: return;
        case TValueKind::Boolean: out += v.AsBoolean() ? 'T' : 'F'; return;
        case TValueKind::Integer: out.append(buf, std::to_chars(buf, buf + sizeof buf, v.AsInteger()).ptr); return;
        case TValueKind::Float: out.append(buf, std::to_chars(buf, buf + sizeof buf, v.AsFloat()).ptr); return;
        case TValueKind::Date: {
            const TCivilDate c = CivilFromDays(static_cast<int32_t>(v.AsInteger()));
            const int parts[3] = {c.Year, c.Month, c.Day};
            for (int k = 0; k < 3; ++k) {
                if (k) out += '-';
                const int width = k ? 2 : 4;
                for (int d = width - 1, div = 1; d >= 0; --d, div *= 10) buf[d] = static_cast<char>('0' + parts[k] / div % 10);
                out.append(buf, static_cast<size_t>(width));
            }
            return;
        }
        default: break;
    }
    out += '"';
    for (char c : v.AsBytes()) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

int64_t Csv(const std::string& path, const std::string& outPath) {
    TOpenOptions options;
    options.ReadOnly = true;
    TDBaseTable t(path, options);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(outPath.c_str(), "wb"), std::fclose);
    if (!out) throw EDBEngineError(kErrWriteFailed, "Cannot write " + outPath);
    const auto& fields = t.FieldDefs();
    for (size_t i = 0; i < fields.size(); ++i) std::fprintf(out.get(), "%s%s", i ? "," : "", fields[i].Name.c_str());
    std::fputc('\n', out.get());
    TRecord rec;
    std::string line;
    const int64_t count = t.RecordCount();
    for (int64_t pos = 0; pos < count; ++pos) {
        t.ReadRecord(pos, rec);
        line.clear();
        for (size_t i = 0; i < rec.size(); ++i) {
            if (i) line += ',';
            PutValue(line, rec[i]);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out.get());
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_dbase make|make-mdx TABLE COUNT | csv TABLE OUT\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto start = std::chrono::steady_clock::now();
    try {
        int64_t records = 0;
        if (mode == "make" || mode == "make-mdx") {
            records = std::atoll(argv[3]);
            Make(argv[2], records, mode == "make-mdx");
        } else {
            records = Csv(argv[2], argv[3]);
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %lld records %.3f s\n", mode.c_str(), static_cast<long long>(records), secs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
