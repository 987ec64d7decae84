// bench_sql FOLDER [COUNT [KEYED]]: Paradox tables queried through the engine's SQL, side by
// side with the same data in native SQLite tables:
//   scan:   select count(*), sum(AMOUNT) from t where CITY = 'Brno'   (t: COUNT records,
//           default 1,000,000, no key)
//   lookup: select AMOUNT from k where ID = ?   (k: KEYED records, default COUNT, keyed on
//           ID; 1000 primary-key lookups)
// Prints the best of three runs of each and the ratio engine / native. Tables of the right
// size left by an earlier run are used again (a keyed Paradox table takes long to write).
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
    sqlite3_prepare_v2(db, "select AMOUNT from k where ID = ?", -1, &lookup, nullptr);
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

void MakeTable(const TTableFormat& px, const std::string& path, int64_t count, bool keyed) {
    std::vector<TIndexDef> key;
    if (keyed) key.push_back({"", "ID", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""});
    px.Create(path, {Field("ID", TFieldType::ftInteger), Field("CITY", TFieldType::ftString, 20), Field("AMOUNT", TFieldType::ftFloat)},
              key, {});
    auto driver = px.Open(path, {});
    for (int64_t i = 0; i < count; ++i) {
        driver->InsertRecord(Row(i));
        if (i % 100000 == 99999) std::fprintf(stderr, "written %lld\n", static_cast<long long>(i + 1));
    }
}


// The same rows in a native table `name`, keyed on ID as an INTEGER PRIMARY KEY.
void FillNative(sqlite3* db, const char* name, int64_t count) {
    sqlite3_exec(db, (std::string("create table ") + name + " (ID integer primary key, CITY text, AMOUNT real); begin").c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, (std::string("insert into ") + name + " values (?, ?, ?)").c_str(), -1, &ins, nullptr);
    for (int64_t i = 0; i < count; ++i) {
        sqlite3_bind_int64(ins, 1, i + 1);
        sqlite3_bind_text(ins, 2, kCities[i % 8], -1, SQLITE_STATIC);
        sqlite3_bind_double(ins, 3, static_cast<double>(i % 1000) / 10);
        Step(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: bench_sql FOLDER [COUNT [KEYED]]\n"), 2;
    const std::string dir = argv[1];
    const int64_t count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const int64_t keyed = argc > 3 ? std::atoll(argv[3]) : count;
    try {
        const TTableFormat px = ParadoxTableFormat();
        if (!Reusable(px, dir + "/t.db", count)) MakeTable(px, dir + "/t.db", count, false);
        if (!Reusable(px, dir + "/k.db", keyed)) MakeTable(px, dir + "/k.db", keyed, true);
        sqlite3* native = nullptr;
        sqlite3_open(":memory:", &native);
        FillNative(native, "t", count);
        FillNative(native, "k", keyed);

        TSqlConnection engine(TSqlTableResolver(dir, {px}));
        engine.Prepare("select count(*) from t, k");  // attaches the tables
        const auto ours = Measure(engine.Handle(), keyed);
        const auto theirs = Measure(native, keyed);
        sqlite3_close(native);
        std::printf("scan   %lld records  engine %.4f s  native %.4f s  ratio %.2f\n", static_cast<long long>(count),
                    ours.first, theirs.first, ours.first / theirs.first);
        std::printf("lookup %lld records  engine %.4f s  native %.4f s  ratio %.2f (1000 lookups)\n",
                    static_cast<long long>(keyed), ours.second, theirs.second, ours.second / theirs.second);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
