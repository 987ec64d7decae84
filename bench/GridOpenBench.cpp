// bench_grid_open: the time from OpenTableFile to the first painted rows of a table window,
// for a table of 1,000 records and one of 1,000,000, in each format (made once in FOLDER and
// reused). The grid reads only the rows it shows, so the ratio should stay near 1; what a
// driver reads at open shows up here too (dBASE finds its deleted records at the first count).
//   bench_grid_open [FOLDER]     (default: the system's temporary folder)
// Prints per format and size the median of the runs, the resident memory the open added, and
// the ratio.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>

#include "GridBenchTable.h"
#include "app/TableWindow.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"

using namespace korvex;
using korvex::bench::MakeGridBenchTable;
using korvex::bench::ResidentKb;

namespace {

constexpr int kRuns = 7;

struct TResult {
    double medianMs;
    long addedKb;
};

TResult TimeOpen(const QString& path) {
    std::vector<double> times;
    long added = 0;
    for (int run = 0; run < kRuns; ++run) {
        TTableWindow window(QFileInfo(path).absolutePath());
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
        const long before = ResidentKb();
        const auto start = std::chrono::steady_clock::now();
        window.OpenTableFile(path);
        // Paints the grid's rows now, as the first frame would.
        window.Grid()->View()->viewport()->grab();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        added = std::max(added, ResidentKb() - before);
        if (window.Grid()->View()->model()->rowCount() == 0) std::fprintf(stderr, "no rows shown!\n");
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], added};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    TimeOpen(MakeGridBenchTable(folder, "PARADOX", 1'000));  // warm-up: the first window's one-off costs
    for (const char* type : {"PARADOX", "DBASE"}) {
        const TResult a = TimeOpen(MakeGridBenchTable(folder, type, 1'000));
        const TResult b = TimeOpen(MakeGridBenchTable(folder, type, 1'000'000));
        std::printf("%-8s open to first painted rows, 1000 records:    %8.2f ms (+%ld KB resident)\n", type,
                    a.medianMs, a.addedKb);
        std::printf("%-8s open to first painted rows, 1000000 records: %8.2f ms (+%ld KB resident)\n", type,
                    b.medianMs, b.addedKb);
        std::printf("%-8s ratio large/small: %.2f\n", type, b.medianMs / a.medianMs);
    }
    return 0;
}
