// bench_incsearch: the incremental search's engine work (TDataSet::SearchField, what each
// change of the search box runs), in each format:
//   - typed on an indexed column (Paradox primary key, dBASE .mdx tag, the order led by the
//     column): a text typed a letter at a time, in a table of 1,000 and of 1,000,000 records;
//     the ratio large/small should stay at most 2;
//   - on a column with no index: a text that no record holds, so the search walks the whole
//     table, against a plain First/Next loop over the same table; the ratio should stay at
//     most 1.3.
//   bench_incsearch [FOLDER] [LARGE]   (default: the system's temporary folder, 1000000)
// The tables are made once in FOLDER and reused. Prints medians by wall clock and processor
// time, the ratios, and the resident memory before and after the searches.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/Table.h"
#include "foundation/CodePage.h"

using namespace korvex;

namespace {

constexpr int kRuns = 7;

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct TTimes {
    double wallMs, cpuMs;
};

TTimes Median(const std::function<void()>& work) {
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMs();
        work();
        cpu.push_back(CpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

std::string Name(int64_t i) {
    char text[24];
    std::snprintf(text, sizeof text, i % 2 ? "name %07lld" : "Name %07lld", static_cast<long long>(i));
    return text;
}

// NAME (A 20; the primary key or an .mdx tag when `indexed`), QTY (integer), CITY (A 30).
void OpenTable(TTable& t, const std::string& folder, const char* type, int64_t count, bool indexed) {
    const bool paradox = std::string(type) == "PARADOX";
    const std::string name = std::string("incsearch_") + (indexed ? "ix_" : "") + std::to_string(count) +
                             (paradox ? ".db" : ".dbf");
    t.SetTableType(type);
    t.SetDatabaseName(folder + "/");
    t.SetTableName(name);
    if (std::filesystem::exists(folder + "/" + name)) {
        t.Open();
        if (t.RecordCount() == count) return;
        t.Close();
    }
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20, indexed && paradox);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.FieldDefs().Add("CITY", TFieldType::ftString, 30);
    if (indexed) t.IndexDefs().Add(paradox ? "" : "NAME", "NAME", paradox ? TIndexOptions{TIndexOption::ixPrimary} : TIndexOptions{});
    t.CreateOptions().CodePage = 1250;
    t.CreateOptions().Replace = true;
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    std::fprintf(stderr, "making %s with %lld records...\n", name.c_str(), static_cast<long long>(count));
    for (int64_t i = 0; i < count; ++i)
        t.AppendRecord({TValue::Text(Name(i)), TValue::Integer(i), TValue::Text(i % 2 ? "Brno" : "Praha")});
    t.Close();
    t.SetExclusive(false);
    t.Open();
}

// One box's typing: "name 0000123" a letter at a time (lower case, so both spellings count),
// for a few records spread over the table.
void TypeSearches(TTable& t, int64_t count, const TByteTable& upper) {
    TFieldSearch s;
    s.Field = t.FieldByName("NAME").Index();
    s.Map = &upper;
    for (int k = 1; k <= 20; ++k) {
        const std::string text = "name " + Name(count * k / 21).substr(5);
        for (size_t n = 1; n <= text.size(); ++n) {
            s.Text = text.substr(0, n);
            if (!t.SearchField(s, TSearchStart::First)) std::fprintf(stderr, "not found: %s\n", s.Text.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    const int64_t large = argc > 2 ? std::stoll(argv[2]) : 1'000'000;
    const TByteTable upper = BuildUpperCaseTable(1250);
    for (const char* type : {"PARADOX", "DBASE"}) {
        // Indexed: the same typing in a small and a large table.
        TTable small, big;
        OpenTable(small, folder, type, 1'000, true);
        OpenTable(big, folder, type, large, true);
        const long before = ResidentKb();
        const TTimes s = Median([&] { TypeSearches(small, 1'000, upper); });
        const TTimes l = Median([&] { TypeSearches(big, large, upper); });
        std::printf("%-8s indexed typing (240 changes), 1000 records: %8.2f ms (cpu %8.2f ms)\n", type, s.wallMs, s.cpuMs);
        std::printf("%-8s indexed typing (240 changes), %lld records: %8.2f ms (cpu %8.2f ms)\n", type,
                    static_cast<long long>(large), l.wallMs, l.cpuMs);
        std::printf("%-8s ratio large/small: %.2f (cpu %.2f); resident %ld -> %ld KB\n", type, l.wallMs / s.wallMs,
                    l.cpuMs / s.cpuMs, before, ResidentKb());

        // Unindexed: a walk over every record against a plain First/Next loop.
        TTable plain;
        OpenTable(plain, folder, type, large, false);
        TFieldSearch miss;
        miss.Field = plain.FieldByName("NAME").Index();
        miss.Map = &upper;
        miss.Text = "zzz";
        const long walkBefore = ResidentKb();
        const TTimes walk = Median([&] {
            if (plain.SearchField(miss, TSearchStart::First)) std::fprintf(stderr, "found zzz?\n");
        });
        int64_t seen = 0;
        const TTimes loop = Median([&] {
            for (plain.First(); !plain.Eof(); plain.Next()) ++seen;
        });
        std::printf("%-8s unindexed search walk, %lld records: %8.2f ms (cpu %8.2f ms)\n", type,
                    static_cast<long long>(large), walk.wallMs, walk.cpuMs);
        std::printf("%-8s First/Next loop,        %lld records: %8.2f ms (cpu %8.2f ms)\n", type,
                    static_cast<long long>(large), loop.wallMs, loop.cpuMs);
        std::printf("%-8s ratio walk/loop: %.2f (cpu %.2f); resident %ld -> %ld KB\n", type, walk.wallMs / loop.wallMs,
                    walk.cpuMs / loop.cpuMs, walkBefore, ResidentKb());
    }
    return 0;
}
