// bench_autosize: "&Autosize columns" of a table window on a table of 1,000 records and on one
// of 1,000,000, in each format (the tables of bench_grid_open, made once in FOLDER and
// reused). The command reads at most the first 1024 records, so the ratio should stay near 1.
//   bench_autosize [FOLDER]     (default: the system's temporary folder)
// Prints per format and size the median of the runs, by wall clock and by processor time (the
// steadier one on a shared machine), and the ratios.
#include <time.h>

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

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct TTimes {
    double wallMs;
    double cpuMs;
};

// The median times of the command on the table, in one window opened on it.
TTimes TimeAutoSize(const QString& path) {
    TTableWindow window(QFileInfo(path).absolutePath());
    window.resize(900, 700);
    window.show();
    window.OpenTableFile(path);
    QCoreApplication::processEvents();
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMs();
        window.Menu().AutoSize->trigger();
        cpu.push_back(CpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    TimeAutoSize(MakeGridBenchTable(folder, "PARADOX", 1'000));  // warm-up
    for (const char* type : {"PARADOX", "DBASE"}) {
        const TTimes small = TimeAutoSize(MakeGridBenchTable(folder, type, 1'000));
        const TTimes large = TimeAutoSize(MakeGridBenchTable(folder, type, 1'000'000));
        std::printf("%-8s autosize, 1000 records:    %8.2f ms (cpu %8.2f ms)\n", type, small.wallMs, small.cpuMs);
        std::printf("%-8s autosize, 1000000 records: %8.2f ms (cpu %8.2f ms)\n", type, large.wallMs, large.cpuMs);
        std::printf("%-8s ratio large/small: %.2f (cpu %.2f)\n", type, large.wallMs / small.wallMs,
                    large.cpuMs / small.cpuMs);
    }
    return 0;
}
