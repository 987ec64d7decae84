// Helpers the table benchmarks share: a Paradox table of generated records, a wall-clock
// timer and the process's peak resident memory.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/paradox/ParadoxFormat.h"

namespace korvex::bench {

inline const char* const kCities[] = {"Praha", "Brno", "Ostrava", "Plzen", "Liberec", "Olomouc", "Zlin", "Kladno"};

inline TFieldDef Field(const char* name, TFieldType type, int size = 0) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

// ID 1.., CITY, AMOUNT; `change` may alter a record before it is written (false skips it).
using TRowHook = std::function<bool(int64_t i, TRecord& row)>;

// An unkeyed Paradox table of the rows 0 to count - 1 in ID order, written unless a table of
// `expected` records (default `count`) is there already. Progress on stderr every 100,000.
inline void MakeParadoxTable(const std::string& path, int64_t count, const TRowHook& change = {}, int64_t expected = -1) {
    const TTableFormat px = ParadoxTableFormat();
    if (std::filesystem::exists(path)) {
        try {
            if (px.Open(path, {})->RecordCount() == (expected < 0 ? count : expected)) return;
        } catch (const std::exception&) {
            // written again below
        }
        std::filesystem::remove(path);  // of another size: written anew
    }
    px.Create(path, {Field("ID", TFieldType::ftInteger), Field("CITY", TFieldType::ftString, 20), Field("AMOUNT", TFieldType::ftFloat)},
              {}, {});
    auto driver = px.Open(path, {});
    for (int64_t i = 0; i < count; ++i) {
        TRecord row{TValue::Integer(i + 1), TValue::Text(kCities[i % 8]), TValue::Float(static_cast<double>(i % 1000) / 10)};
        if (!change || change(i, row)) driver->InsertRecord(row);
        if (i % 100000 == 99999) std::fprintf(stderr, "%s: %lld\n", path.c_str(), static_cast<long long>(i + 1));
    }
}

inline double Seconds(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The processor time the process spends in `run` (user and system): on a machine shared with
// other work, steadier than the wall clock.
inline double CpuSeconds(const std::function<void()>& run) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double t0 = now();
    run();
    return now() - t0;
}

// Peak resident set of the process so far, in MB.
inline double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace korvex::bench
