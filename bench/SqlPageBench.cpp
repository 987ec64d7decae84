// bench_sql_page: the SQL page of a table window against the plain ways to the same data, in one
// run each.
//   1. "select * from" a 1,000,000-record table, from "&Perform" to the first painted rows,
//      against opening the same table in the window (OpenTableFile to the first painted rows);
//      each format (tables made once in FOLDER and reused). Target: at most 2x.
//   2. A script of 1,000 INSERT statements through "&Perform" (split, each statement run,
//      "Multiple SQL?" answered at once) against the same statements through TQuery::ExecSQL
//      in a loop. Target: the page at least half as fast (ratio at most 2).
//   bench_sql_page [FOLDER]     (default: the system's temporary folder)
// Prints medians, the resident memory each step added and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>

#include "GridBenchTable.h"
#include "app/SqlPage.h"
#include "app/TableWindow.h"
#include "engine/Table.h"
#include "engine/sql/Query.h"
#include "grid/DBGridP.h"

using namespace korvex;
using korvex::bench::MakeGridBenchTable;
using korvex::bench::ResidentKb;

namespace {

constexpr int kRuns = 5;
using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from) { return std::chrono::duration<double, std::milli>(TClock::now() - from).count(); }

struct TResult {
    double medianMs;
    long addedKb;
};

TResult Median(std::vector<double> times, long added) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], added};
}

// `query` empty: open the table itself; else perform `query` in a window over the table's folder.
TResult TimeFirstRows(const QString& path, const QString& query) {
    std::vector<double> times;
    long added = 0;
    for (int run = 0; run < kRuns; ++run) {
        TTableWindow window(QFileInfo(path).absolutePath());
        window.resize(900, 700);
        window.show();
        window.SqlPage().Editor()->setPlainText(query);
        window.DatabaseBox()->setEditText(QFileInfo(path).absolutePath());
        QCoreApplication::processEvents();
        const long before = ResidentKb();
        const auto start = TClock::now();
        if (query.isEmpty()) window.OpenTableFile(path);
        else window.SqlPage().PerformBtnClick();
        window.Grid()->View()->viewport()->grab();  // paints the rows now, as the first frame would
        times.push_back(Ms(start));
        added = std::max(added, ResidentKb() - before);
        if (window.Grid()->View()->model()->rowCount() == 0) std::fprintf(stderr, "no rows shown!\n");
    }
    return Median(times, added);
}

QString InsertScript(const QString& table, int count, int round) {
    QString script;
    for (int i = 0; i < count; ++i)
        script += QString("insert into %1 values ('row %2 %3', %2, 'Brno');\n").arg(table).arg(i).arg(round);
    return script;
}

// A fresh table for each round, so that both sides insert into the same state.
QString FreshTable(const QString& folder, const QString& name) {
    for (const char* ext : {".db", ".px"}) QFile::remove(QDir(folder).filePath(name + ext));
    TTable t;
    t.SetTableType("PARADOX");
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName((name + ".db").toStdString());
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.FieldDefs().Add("CITY", TFieldType::ftString, 30);
    t.CreateTable();
    return name;
}

void TimeInserts(const QString& folder) {
    constexpr int kStatements = 1000;
    std::vector<double> page, loop;
    // "Multiple SQL?" is answered as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
    answer.start(1);
    for (int round = 0; round < kRuns; ++round) {
        {
            const QString table = FreshTable(folder, "sql_page_bench");
            TTableWindow window(folder);
            window.SqlPage().Editor()->setPlainText(InsertScript(table, kStatements, round));
            window.DatabaseBox()->setEditText(folder);
            const auto start = TClock::now();
            window.SqlPage().PerformBtnClick();
            page.push_back(Ms(start));
        }
        {
            const QString table = FreshTable(folder, "sql_page_bench");
            const QString script = InsertScript(table, kStatements, round);
            const auto start = TClock::now();
            TQuery query;
            query.SetDatabaseName(folder.toStdString());
            for (const QString& line : script.split('\n', Qt::SkipEmptyParts)) {
                query.SetSQL(line.chopped(1).toStdString());  // without its ";"
                query.ExecSQL();
            }
            loop.push_back(Ms(start));
        }
    }
    const TResult p = Median(page, 0), l = Median(loop, 0);
    std::printf("1000 INSERT statements, &Perform:        %8.2f ms\n", p.medianMs);
    std::printf("1000 INSERT statements, ExecSQL loop:    %8.2f ms\n", l.medianMs);
    std::printf("ratio page/loop: %.2f (target at most 2)\n", p.medianMs / l.medianMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    TimeFirstRows(MakeGridBenchTable(folder, "PARADOX", 1'000), QString());  // warm-up
    for (const char* type : {"PARADOX", "DBASE"}) {
        const QString path = MakeGridBenchTable(folder, type, 1'000'000);
        const TResult table = TimeFirstRows(path, QString());
        const TResult query = TimeFirstRows(path, "select * from \"" + QFileInfo(path).fileName() + "\"");
        std::printf("%-8s 1000000 records, open the table to first rows: %8.2f ms (+%ld KB resident)\n", type,
                    table.medianMs, table.addedKb);
        std::printf("%-8s 1000000 records, select * to first rows:       %8.2f ms (+%ld KB resident)\n", type,
                    query.medianMs, query.addedKb);
        std::printf("%-8s ratio query/table: %.2f (target at most 2)\n", type, query.medianMs / table.medianMs);
    }
    TimeInserts(folder);
    return 0;
}
