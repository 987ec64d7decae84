// bench_cores FOLDER [COUNT]: the cores on Paradox tables of COUNT records (default 1,000,000).
//   compare: CompareTables of two tables that differ in a few records, one pass over each;
//            timed against a plain read of both tables, with the peak resident memory before
//            and after (the tables are written by a child process, so that writing them does
//            not count).
//   preload: the table written into a Pre-Load File item (table text, zlib level 9), against
//            compressing the table's CSV export with zlib at level 9.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "BenchTables.h"
#include "engine/Table.h"
#include "foundation/FileStream.h"
#include "preload/PlfTableText.h"
#include "preload/PreLoadWriter.h"
#include "transfer/ExportWriter.h"
#include "transfer/TableCompare.h"

using namespace korvex;
using namespace korvex::bench;

namespace {

// b differs from a: every 1000th AMOUNT changed, every 5000th record missing.
void MakeTables(const std::string& dir, int64_t count) {
    MakeParadoxTable(dir + "/a.db", count);
    MakeParadoxTable(
        dir + "/b.db", count,
        [](int64_t i, TRecord& row) {
            if (i % 1000 == 999) row[2] = TValue::Float(-1);
            return i % 5000 != 4999;
        },
        count - count / 5000);
}

void OpenTable(TTable& t, const std::string& dir, const char* name) {
    t.SetDatabaseName(dir);
    t.SetTableName(name);
    t.Open();
}

double ReadAll(TTable& t) {
    double sum = 0;
    for (t.First(); !t.Eof(); t.Next()) sum += t.Fields(2).AsFloat();
    return sum;
}

void Compare(const std::string& dir) {
    TTable a, b;
    OpenTable(a, dir, "a.db");
    OpenTable(b, dir, "b.db");
    const double before = PeakRssMb();
    double checksum = 0;
    const double scan = Seconds([&] { checksum = ReadAll(a) + ReadAll(b); });
    int lines = 0;
    const double compare = Seconds([&] {
        TFileStream out(dir + "/compare.csnv", TFileMode::Create);
        lines = CompareTables(a, b, "ID", out);
    });
    std::printf("compare  %d lines  compare %.3f s  read both %.3f s  ratio %.2f  (checksum %.0f)\n", lines, compare, scan,
                compare / scan, checksum);
    std::printf("compare  peak RSS before %.1f MB  after %.1f MB\n", before, PeakRssMb());
}

void PreLoad(const std::string& dir) {
    TTable a;
    OpenTable(a, dir, "a.db");
    const std::string plf = dir + "/a.plf";
    std::remove(plf.c_str());
    const double write = Seconds([&] {
        const std::string text = TableToPlfText(a);
        TPreLoadWriter writer(plf);
        writer.AddItem("A.DB", text);
        writer.Flush();
    });
    std::ostringstream csv;
    const double exportTime = Seconds([&] { ExportDataSet(a, csv, TExportOptions{kExpHeadingNames, ';'}); });
    const std::string data = csv.str();
    std::string packed(compressBound(data.size()), '\0');
    uLongf packedSize = packed.size();
    const double zlib9 = Seconds([&] {
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    });
    std::printf("preload  write %.3f s (%lld bytes)  csv export %.3f s + zlib 9 %.3f s (%zu -> %lu bytes)\n", write,
                static_cast<long long>(std::filesystem::file_size(plf)), exportTime, zlib9, data.size(), packedSize);
    std::printf("preload  ratio to zlib 9 of the csv %.2f  to csv export + zlib 9 %.2f\n", write / zlib9,
                write / (exportTime + zlib9));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: bench_cores FOLDER [COUNT]\n"), 2;
    const std::string dir = argv[1];
    const int64_t count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    try {
        const pid_t child = fork();
        if (child == 0) {
            try {
                MakeTables(dir, count);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return std::fprintf(stderr, "tables not written\n"), 1;
        std::printf("records %lld\n", static_cast<long long>(count));
        Compare(dir);
        PreLoad(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
