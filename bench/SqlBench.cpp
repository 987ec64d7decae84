// bench_sql FOLDER [COUNT]: a Paradox table of COUNT records (default 1,000,000) queried
// through the engine's SQL, side by side with the same data in a native SQLite table:
//   scan:   select count(*), sum(AMOUNT) from t where CITY = 'Brno'
//   lookup: select AMOUNT from t where ID = ?   (1000 primary-key lookups)
// Prints the best of three runs of each and the ratio engine / native. A t.db of COUNT records
// left by an earlier run is used again (the Paradox table takes long to write); 32 KB blocks.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/paradox/ParadoxFormat.h"
#include "engine/sql/SqlConnection.h"

using namespace korvex;

namespace {

const char* const kCities[] = {"Praha", "Brno", "Ostrava", "Plzen", "Liberec", "Olomouc", "Zlin", "Kladno"};

TFieldDef Field(const char* name, TFieldType type, int size = 0) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

TRecord Row(int64_t i) {
    return {TValue::Integer(i + 1), TValue::Text(kCities[i % 8]), TValue::Float(static_cast<double>(i % 1000) / 10)};
}

double Best(const std::function<void()>& run) {
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void Step(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
}

// Times the scan and the lookups on one connection.
std::pair<double, double> Measure(sqlite3* db, int64_t count) {
    sqlite3_stmt* scan = nullptr;
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "select count(*), sum(AMOUNT) from t where CITY = 'Brno'", -1, &scan, nullptr);
    sqlite3_prepare_v2(db, "select AMOUNT from t where ID = ?", -1, &lookup, nullptr);
    const double s = Best([&] { Step(scan); });
    const double l = Best([&] {
        for (int k = 0; k < 1000; ++k) {
            sqlite3_bind_int64(lookup, 1, 1 + (k * 7919LL) % count);
            Step(lookup);
        }
    });
    sqlite3_finalize(scan);
    sqlite3_finalize(lookup);
    return {s, l};
}

bool Reusable(const TTableFormat& px, const std::string& path, int64_t count) {
    if (!std::filesystem::exists(path)) return false;
    try {
        return px.Open(path, {})->RecordCount() == count;
    } catch (const std::exception&) {
        return false;
    }
}

void MakeTable(const TTableFormat& px, const std::string& path, int64_t count) {
    TCreateTableOptions options;
    options.BlockSize = 32768;
    px.Create(path, {Field("ID", TFieldType::ftInteger), Field("CITY", TFieldType::ftString, 20), Field("AMOUNT", TFieldType::ftFloat)},
              {{"", "ID", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""}}, options);
    auto driver = px.Open(path, {});
    for (int64_t i = 0; i < count; ++i) {
        driver->InsertRecord(Row(i));
        if (i % 100000 == 99999) std::fprintf(stderr, "written %lld\n", static_cast<long long>(i + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: bench_sql FOLDER [COUNT]\n"), 2;
    const std::string dir = argv[1];
    const int64_t count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    try {
        const TTableFormat px = ParadoxTableFormat();
        const std::string path = dir + "/t.db";
        if (!Reusable(px, path, count)) MakeTable(px, path, count);
        sqlite3* native = nullptr;
        sqlite3_open(":memory:", &native);
        sqlite3_exec(native, "create table t (ID integer primary key, CITY text, AMOUNT real); begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(native, "insert into t values (?, ?, ?)", -1, &ins, nullptr);
        for (int64_t i = 0; i < count; ++i) {
            sqlite3_bind_int64(ins, 1, i + 1);
            sqlite3_bind_text(ins, 2, kCities[i % 8], -1, SQLITE_STATIC);
            sqlite3_bind_double(ins, 3, static_cast<double>(i % 1000) / 10);
            Step(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(native, "commit", nullptr, nullptr, nullptr);

        TSqlConnection engine(TSqlTableResolver(dir, {px}));
        engine.Prepare("select count(*) from t");  // attaches the table
        const auto ours = Measure(engine.Handle(), count);
        const auto theirs = Measure(native, count);
        sqlite3_close(native);
        std::printf("records %lld\nscan   engine %.4f s  native %.4f s  ratio %.2f\n", static_cast<long long>(count),
                    ours.first, theirs.first, ours.first / theirs.first);
        std::printf("lookup engine %.4f s  native %.4f s  ratio %.2f (1000 lookups)\n", ours.second, theirs.second,
                    ours.second / theirs.second);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
