// bench_paradox: the Paradox driver side by side with pxlib (libpx) on the same table of
// (ID Long, NAME Alpha 30, CITY Alpha 20, AMOUNT Number, DAY Date, OK Logical).
//   bench_paradox make TABLE COUNT [keyed]  appends COUNT records through the driver
//   bench_paradox pxmake TABLE COUNT        appends COUNT records through pxlib's writer
//   bench_paradox csv TABLE OUT             writes every record to OUT as CSV (driver)
//   bench_paradox pxcsv TABLE OUT           the same CSV through a pxlib read loop
//   bench_paradox open TABLE REPEATS        opens the table REPEATS times (mean per open)
// Prints "<what> <records> records <seconds> s"; bench/paradox_bench.sh runs them in one go.
extern "C" {
#include <paradox.h>
}

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchTables.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

using namespace korvex;
using namespace korvex::bench;

namespace {

std::string Name(int64_t i) { return "customer number " + std::to_string(i % 100000); }
double Amount(int64_t i) { return static_cast<double>(i % 100000) / 100.0; }
int32_t Day(int64_t i) {
    static const int32_t day0 = DaysFromCivil(2000, 1, 1);
    return day0 + static_cast<int32_t>(i % 7000);
}

void Make(const std::string& path, int64_t count, bool keyed) {
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".px"));
    std::vector<TIndexDef> indexes;
    if (keyed) {
        TIndexDef primary;
        primary.Fields = "ID";
        primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
        indexes.push_back(primary);
    }
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("NAME", TFieldType::ftString, 30),
                                 Field("CITY", TFieldType::ftString, 20), Field("AMOUNT", TFieldType::ftFloat),
                                 Field("DAY", TFieldType::ftDate), Field("OK", TFieldType::ftBoolean)},
                                indexes, {});
    TOpenOptions options;
    options.Exclusive = true;
    auto t = ParadoxTableFormat().Open(path, options);
    TRecord rec(6);
    for (int64_t i = 0; i < count; ++i) {
        rec[0] = TValue::Integer(i + 1);
        rec[1] = TValue::Text(Name(i));
        rec[2] = TValue::Text(kCities[i % 8]);
        rec[3] = TValue::Float(Amount(i));
        rec[4] = TValue::Date(Day(i));
        rec[5] = TValue::Boolean(i % 2 == 0);
        t->InsertRecord(rec);
    }
    t->Flush();
}

void MakeWithPxlib(const std::string& path, int64_t count) {
    std::filesystem::remove(path);
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 6 * sizeof(pxfield_t), "fields"));
    const struct { const char* name; char type; int len; } spec[] = {
        {"ID", pxfLong, 4}, {"NAME", pxfAlpha, 30}, {"CITY", pxfAlpha, 20},
        {"AMOUNT", pxfNumber, 8}, {"DAY", pxfDate, 4}, {"OK", pxfLogical, 1}};
    for (int i = 0; i < 6; ++i) {
        fields[i].px_fname = PX_strdup(doc, spec[i].name);
        fields[i].px_ftype = spec[i].type;
        fields[i].px_flen = spec[i].len;
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(doc, fields, 6, path.c_str(), pxfFileTypNonIndexDB) < 0)
        throw EDBEngineError(kErrWriteFailed, "pxlib cannot create " + path);
    std::vector<char> rec(static_cast<size_t>(PX_get_recordsize(doc)));
    for (int64_t i = 0; i < count; ++i) {
        std::string name = Name(i), city = kCities[i % 8];
        char* p = rec.data();
        PX_put_data_long(doc, p, 4, static_cast<int>(i + 1));
        PX_put_data_alpha(doc, p + 4, 30, name.data());
        PX_put_data_alpha(doc, p + 34, 20, city.data());
        PX_put_data_double(doc, p + 54, 8, Amount(i));
        PX_put_data_long(doc, p + 62, 4, Day(i));
        PX_put_data_byte(doc, p + 66, 1, i % 2 == 0 ? 1 : 0);
        PX_put_record(doc, p);
    }
    PX_close(doc);
    PX_delete(doc);
}

// The CSV both loops print: the same text through the same helpers, so only reading differs.
class TCsvOut {
public:
    explicit TCsvOut(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"), std::fclose) {
        if (!m_file) throw EDBEngineError(kErrWriteFailed, "Cannot write " + path);
        std::fputs("ID,NAME,CITY,AMOUNT,DAY,OK\n", m_file.get());
    }
    void Long(int64_t v) { Put(std::to_chars(m_buf, m_buf + sizeof m_buf, v).ptr); }
    void Number(double v) { Put(std::to_chars(m_buf, m_buf + sizeof m_buf, v).ptr); }
    void Date(int32_t days) {
        const TCivilDate c = CivilFromDays(days);
        Put(m_buf + std::snprintf(m_buf, sizeof m_buf, "%04d-%02d-%02d", c.Year, c.Month, c.Day));
    }
    void Text(const char* p, size_t n) {
        std::fputc('"', m_file.get());
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '"') std::fputc('"', m_file.get());
            std::fputc(p[i], m_file.get());
        }
        std::fputc('"', m_file.get());
    }
    void Bool(bool v) { std::fputc(v ? 'T' : 'F', m_file.get()); }
    void Comma() { std::fputc(',', m_file.get()); }
    void End() { std::fputc('\n', m_file.get()); }

private:
    void Put(const char* end) { std::fwrite(m_buf, 1, static_cast<size_t>(end - m_buf), m_file.get()); }
    std::unique_ptr<FILE, int (*)(FILE*)> m_file;
    char m_buf[64];
};

int64_t Csv(const std::string& path, const std::string& outPath) {
    TOpenOptions options;
    options.ReadOnly = true;
    auto t = ParadoxTableFormat().Open(path, options);
    TCsvOut out(outPath);
    TRecord rec;
    const int64_t count = t->RecordCount();
    for (int64_t pos = 0; pos < count; ++pos) {
        t->ReadRecord(pos, rec);
        for (size_t i = 0; i < rec.size(); ++i) {
            if (i) out.Comma();
            const TValue& v = rec[i];
            if (v.IsNull()) continue;
            switch (i) {
                case 0: out.Long(v.AsInteger()); break;
                case 1:
                case 2: out.Text(v.AsBytes().data(), v.AsBytes().size()); break;
                case 3: out.Number(v.AsFloat()); break;
                case 4: out.Date(static_cast<int32_t>(v.AsInteger())); break;
                default: out.Bool(v.AsBoolean());
            }
        }
        out.End();
    }
    return count;
}

int64_t CsvWithPxlib(const std::string& path, const std::string& outPath) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, path.c_str()) < 0) throw EDBEngineError(kErrReadFailed, "pxlib cannot open " + path);
    TCsvOut out(outPath);
    const int count = PX_get_num_records(doc);
    std::vector<char> rec(static_cast<size_t>(PX_get_recordsize(doc)));
    for (int r = 0; r < count; ++r) {
        if (!PX_get_record(doc, r, rec.data())) throw EDBEngineError(kErrReadFailed, "pxlib cannot read a record");
        char* p = rec.data();
        long l = 0;
        char* str = nullptr;
        double d = 0;
        char c = 0;
        if (PX_get_data_long(doc, p, 4, &l) > 0) out.Long(l);
        for (const auto& [offset, len] : {std::pair{4, 30}, std::pair{34, 20}}) {
            out.Comma();
            if (PX_get_data_alpha(doc, p + offset, len, &str) > 0 && str) {
                out.Text(str, std::strlen(str));
                doc->free(doc, str);
            }
        }
        out.Comma();
        if (PX_get_data_double(doc, p + 54, 8, &d) > 0) out.Number(d);
        out.Comma();
        if (PX_get_data_long(doc, p + 62, 4, &l) > 0) out.Date(static_cast<int32_t>(l));
        out.Comma();
        if (PX_get_data_byte(doc, p + 66, 1, &c) > 0) out.Bool(c != 0);
        out.End();
    }
    PX_close(doc);
    PX_delete(doc);
    return count;
}

// Mean time of opening the table and reading its count and first record (what a table
// window shows first).
int64_t Open(const std::string& path, int repeats) {
    TOpenOptions options;
    options.ReadOnly = true;
    int64_t count = 0;
    TRecord rec;
    for (int i = 0; i < repeats; ++i) {
        auto t = ParadoxTableFormat().Open(path, options);
        count = t->RecordCount();
        if (count > 0) t->ReadRecord(0, rec);
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_paradox make|pxmake TABLE COUNT [keyed] | csv|pxcsv TABLE OUT | open TABLE REPEATS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto start = std::chrono::steady_clock::now();
    try {
        int64_t records = 0;
        double divide = 1;
        if (mode == "make") {
            records = std::atoll(argv[3]);
            Make(argv[2], records, argc > 4 && std::string(argv[4]) == "keyed");
        } else if (mode == "pxmake") {
            records = std::atoll(argv[3]);
            MakeWithPxlib(argv[2], records);
        } else if (mode == "csv") {
            records = Csv(argv[2], argv[3]);
        } else if (mode == "pxcsv") {
            records = CsvWithPxlib(argv[2], argv[3]);
        } else {
            divide = std::atoi(argv[3]);
            records = Open(argv[2], static_cast<int>(divide));
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / divide;
        std::printf("%s %lld records %.6f s\n", mode.c_str(), static_cast<long long>(records), secs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
