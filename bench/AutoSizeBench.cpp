// bench_autosize: "&Autosize columns" of a table window on a table of 1,000 records and on one
// of 1,000,000, in each format (the tables of bench_grid_open, made once in FOLDER and
// reused). The command reads at most the first 1024 records, so the ratio should stay near 1.
//   bench_autosize [FOLDER]     (default: the system's temporary folder)
// Prints per format and size the median of the runs and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "GridBenchTable.h"
#include "app/TableWindow.h"

using namespace korvex;
using korvex::bench::MakeGridBenchTable;

namespace {

constexpr int kRuns = 9;

// The median time of the command on the table, in one window opened on it.
double TimeAutoSize(const QString& path) {
    TTableWindow window(QFileInfo(path).absolutePath());
    window.resize(900, 700);
    window.show();
    window.OpenTableFile(path);
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        window.Menu().AutoSize->trigger();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    TimeAutoSize(MakeGridBenchTable(folder, "PARADOX", 1'000));  // warm-up
    for (const char* type : {"PARADOX", "DBASE"}) {
        const double small = TimeAutoSize(MakeGridBenchTable(folder, type, 1'000));
        const double large = TimeAutoSize(MakeGridBenchTable(folder, type, 1'000'000));
        std::printf("%-8s autosize, 1000 records:    %8.2f ms\n", type, small);
        std::printf("%-8s autosize, 1000000 records: %8.2f ms\n", type, large);
        std::printf("%-8s ratio large/small: %.2f\n", type, large / small);
    }
    return 0;
}
