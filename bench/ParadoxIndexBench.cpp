// bench_paradox_index: what secondary indexes and the primary key cost the Paradox driver.
//   bench_paradox_index insert COUNT DIR   appends COUNT records to an unkeyed table, then
//                                          inserts them in random key order into a keyed
//                                          table with one secondary index (target: <= 3x);
//                                          the keyed table without it is timed between
//   bench_paradox_index lookup COUNT DIR   10,000 key lookups in a 10,000-record table and in
//                                          a COUNT-record one (target: <= 2x): the first
//                                          lookup (loading the index) apart, then the best
//                                          of 5 rounds by wall clock and by CPU time
//   bench_paradox_index collate COUNT DIR  inserts COUNT records in random order into a table
//                                          keyed on an Alpha field with an index on another,
//                                          in "ascii" and in "ANSIINTL" (the cost of a sort
//                                          order: no target, the ratio is reported)
//   bench_paradox_index unique COUNT DIR   inserts COUNT records in random key order into a
//                                          keyed table with an index over distinct names,
//                                          plain and unique (the cost of the check of every
//                                          insert: no target, the ratio is reported)
// Prints "<what> <records> records <seconds> s" per run and "ratio <x>".
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>

#include "BenchTables.h"
#include "engine/paradox/ParadoxFormat.h"
#include "foundation/FileUtil.h"

using namespace korvex;
using namespace korvex::bench;

namespace {

const std::vector<TFieldDef> kFields = {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                        Field("Amount", TFieldType::ftFloat)};

TRecord Row(int64_t id) {
    return {TValue::Integer(id), TValue::Text("name " + std::to_string(id % 100000)),
            TValue::Float(static_cast<double>(id % 10000) / 100.0)};
}

// `byNameOptions`: of the secondary index over Name; `level`: of the table (0: the least it can be).
std::string Create(const std::string& dir, const char* name, bool keyed, bool secondary, TIndexOptions byNameOptions = {},
                   int level = 0) {
    const std::string path = dir + "/" + name;
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TIndexDef byName;
    byName.Name = "ByName";
    byName.Fields = "Name";
    byName.Options = byNameOptions;
    std::vector<TIndexDef> indexes;
    if (keyed) indexes.push_back(primary);
    if (secondary) indexes.push_back(byName);
    TCreateTableOptions options;
    options.Level = level;
    ParadoxTableFormat().Create(path, kFields, indexes, options);
    return path;
}

std::vector<int64_t> Shuffled(int64_t count) {
    std::vector<int64_t> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(42));
    return ids;
}

// CPU seconds of the process so far: on a machine shared with other work the wall clock of one
// phase says as much about the others as about us.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Opens the table exclusively, inserts the records and closes it: the writes that wait in the
// write cache until the close are timed too. `cpu` gets the CPU seconds spent.
double Fill(const std::string& path, const std::vector<int64_t>& ids, double* cpu = nullptr) {
    TOpenOptions exclusive;
    exclusive.Exclusive = true;
    const double cpuBefore = CpuSeconds();
    const double wall = Seconds([&] {
        auto table = ParadoxTableFormat().Open(path, exclusive);
        const double posts = Seconds([&] {
            for (int64_t id : ids) table->InsertRecord(Row(id));
        });
        const double flush = Seconds([&] { table->Flush(); });
        std::fprintf(stderr, "  %s: posts %.3f s, flush %.3f s\n", BaseName(path).c_str(), posts, flush);
    });
    if (cpu) *cpu = CpuSeconds() - cpuBefore;
    return wall;
}

void Insert(int64_t count, const std::string& dir) {
    std::vector<int64_t> inOrder(static_cast<size_t>(count));
    std::iota(inOrder.begin(), inOrder.end(), 1);
    double cpu[3] = {};
    const double append = Fill(Create(dir, "append.db", false, false), inOrder, &cpu[0]);
    std::printf("unkeyed-append %lld records %.3f s (cpu %.3f s)\n", static_cast<long long>(count), append, cpu[0]);
    const double keyOnly = Fill(Create(dir, "keyonly.db", true, false), Shuffled(count), &cpu[1]);
    std::printf("keyed-random-insert %lld records %.3f s (cpu %.3f s)\n", static_cast<long long>(count), keyOnly, cpu[1]);
    const double keyed = Fill(Create(dir, "keyed.db", true, true), Shuffled(count), &cpu[2]);
    std::printf("keyed-random-insert+1-secondary %lld records %.3f s (cpu %.3f s)\n", static_cast<long long>(count), keyed, cpu[2]);
    std::printf("ratio %.2f, cpu %.2f (target <= 3)\n", keyed / append, cpu[2] / cpu[0]);
}

// Alpha keys with accents and mixed case, the same in both tables.
double FillAlpha(const std::string& path, const std::vector<int64_t>& ids) {
    TOpenOptions exclusive;
    exclusive.Exclusive = true;
    const double cpuBefore = CpuSeconds();
    {
        auto table = ParadoxTableFormat().Open(path, exclusive);
        const char* stems[] = {"M\xFCller", "muller", "Stra\xDF" "e", "strasse", "\xC9tienne", "etienne", "Zoe", "zo\xEB"};
        for (int64_t id : ids)
            table->InsertRecord({TValue::Text(std::string(stems[id % 8]) + " " + std::to_string(id)),
                                 TValue::Text(stems[(id / 8) % 8]), TValue::Float(static_cast<double>(id % 1000))});
        table->Flush();
    }
    return CpuSeconds() - cpuBefore;
}

void Collate(int64_t count, const std::string& dir) {
    double cpu[2] = {};
    const char* orders[] = {"ascii", "ANSIINTL"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir + "/collate" + std::to_string(i) + ".db";
        TIndexDef primary;
        primary.Fields = "Name";
        primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
        TIndexDef byCity;
        byCity.Name = "ByCity";
        byCity.Fields = "City";
        TCreateTableOptions options;
        options.SortOrder = orders[i];
        ParadoxTableFormat().Create(path, {Field("Name", TFieldType::ftString, 24), Field("City", TFieldType::ftString, 12),
                                           Field("Amount", TFieldType::ftFloat)},
                                    {primary, byCity}, options);
        cpu[i] = FillAlpha(path, Shuffled(count));
        std::printf("alpha-key-random-insert+1-secondary %s %lld records cpu %.3f s\n", orders[i],
                    static_cast<long long>(count), cpu[i]);
    }
    std::printf("ratio %.2f (ANSIINTL to ascii)\n", cpu[1] / cpu[0]);
}

void Unique(int64_t count, const std::string& dir) {
    double cpu[2] = {};
    for (int unique = 0; unique < 2; ++unique) {
        const TIndexOptions options = unique ? TIndexOptions{TIndexOption::ixUnique} : TIndexOptions{};
        const std::string path = Create(dir, unique ? "unique.db" : "plain.db", true, true, options, 7);
        TOpenOptions exclusive;
        exclusive.Exclusive = true;
        const double cpuBefore = CpuSeconds();
        {
            auto table = ParadoxTableFormat().Open(path, exclusive);
            for (int64_t id : Shuffled(count))
                table->InsertRecord({TValue::Integer(id), TValue::Text("name " + std::to_string(id)), TValue::Float(1.0)});
            table->Flush();
        }
        cpu[unique] = CpuSeconds() - cpuBefore;
        std::printf("keyed-random-insert+1-%s-secondary %lld records cpu %.3f s\n", unique ? "unique" : "plain",
                    static_cast<long long>(count), cpu[unique]);
    }
    std::printf("ratio %.2f (unique to plain)\n", cpu[1] / cpu[0]);
}

struct TLookupTimes {
    double Wall = 1e300, Cpu = 1e300;  // the best of the rounds, 10,000 lookups each
    double FirstWall = 0;              // the first lookup after opening, which loads the index
};

// 10,000 lookups by key (the seek and the record read) in a `count`-record table, opened
// shared as an application opens it. The first lookup after opening reads the index into
// memory; it is timed apart and left out of the rounds, alike for every size. Each round
// looks up other random keys; the best round counts, by wall clock and by CPU time.
TLookupTimes Lookups(int64_t count, const std::string& dir, int rounds) {
    const std::string path = Create(dir, ("lookup" + std::to_string(count) + ".db").c_str(), true, false);
    std::vector<int64_t> ids(static_cast<size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    Fill(path, ids);
    auto table = ParadoxTableFormat().Open(path, {});
    TLookupTimes times;
    std::mt19937_64 rng(7);
    auto key = [&] { return TValue::Integer(static_cast<int64_t>(rng() % static_cast<uint64_t>(count)) + 1); };
    times.FirstWall = Seconds([&] { table->SeekKey({key()}); });
    TRecord record;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = CpuSeconds();
        const double wall = Seconds([&] {
            for (int i = 0; i < 10000; ++i) {
                const auto pos = table->SeekKey({key()});
                if (!pos) std::abort();
                table->ReadRecord(*pos, record);
            }
        });
        times.Wall = std::min(times.Wall, wall);
        times.Cpu = std::min(times.Cpu, CpuSeconds() - cpuBefore);
    }
    std::printf("10000-lookups %lld records %.4f s (cpu %.4f s), best of %d; the first lookup %.4f s\n",
                static_cast<long long>(count), times.Wall, times.Cpu, rounds, times.FirstWall);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_paradox_index insert|lookup|collate|unique COUNT DIR\n");
        return 2;
    }
    const std::string what = argv[1];
    const int64_t count = std::atoll(argv[2]);
    const std::string dir = argv[3];
    std::filesystem::create_directories(dir);
    if (what == "insert") {
        Insert(count, dir);
    } else if (what == "collate") {
        Collate(count, dir);
    } else if (what == "unique") {
        Unique(count, dir);
    } else if (what == "lookup") {
        constexpr int kRounds = 5;
        const TLookupTimes small = Lookups(10000, dir, kRounds);
        const TLookupTimes large = Lookups(count, dir, kRounds);
        std::printf("ratio %.2f, cpu %.2f (target <= 2)\n", large.Wall / small.Wall, large.Cpu / small.Cpu);
    } else {
        return 2;
    }
    return 0;
}
