// bench_grid_keys: Ctrl+End and Ctrl+Home in a table window, each up to the repainted rows,
// on a table of 1,000 records and one of 1,000,000 in each format (made once in FOLDER and
// reused). The grid holds the rows it shows, not the table, so the ratio should stay near 1
// (target: at most 2) and the memory flat.
//   bench_grid_keys [FOLDER [FORMAT...]]   (default: the system's temporary folder; PARADOX DBASE)
// Prints per format and size the median of the runs, the resident memory the moves added, and
// the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include "GridBenchTable.h"
#include "app/TableWindow.h"
#include "grid/DBGridP.h"

using namespace korvex;

namespace {

constexpr int kRuns = 15;

void PressAndPaint(TTableWindow& window, Qt::Key key) {
    QTableView* view = window.Grid()->View();
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &press);
    view->viewport()->grab();  // the rows painted, as the next frame would
}

struct TResult {
    double medianMs;
    long addedKb;
};

TResult TimeEnds(const QString& path) {
    TTableWindow window(QFileInfo(path).absolutePath());
    window.resize(900, 700);
    window.show();
    window.OpenTableFile(path);
    PressAndPaint(window, Qt::Key_End);  // the first pass settles what a driver reads once
    PressAndPaint(window, Qt::Key_Home);
    const long before = bench::ResidentKb();
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        PressAndPaint(window, Qt::Key_End);
        PressAndPaint(window, Qt::Key_Home);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (window.Table().RecNo() != 1) std::fprintf(stderr, "not back at the first record!\n");
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], bench::ResidentKb() - before};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    std::vector<const char*> types(argv + std::min(argc, 2), argv + argc);
    if (types.empty()) types = {"PARADOX", "DBASE"};
    for (const char* type : types) {
        const TResult a = TimeEnds(bench::MakeGridBenchTable(folder, type, 1'000));
        const TResult b = TimeEnds(bench::MakeGridBenchTable(folder, type, 1'000'000));
        std::printf("%-8s Ctrl+End and Ctrl+Home, 1000 records:    %8.3f ms (+%ld KB resident)\n", type,
                    a.medianMs, a.addedKb);
        std::printf("%-8s Ctrl+End and Ctrl+Home, 1000000 records: %8.3f ms (+%ld KB resident)\n", type,
                    b.medianMs, b.addedKb);
        std::printf("%-8s ratio large/small: %.2f\n", type, b.medianMs / a.medianMs);
    }
    return 0;
}
