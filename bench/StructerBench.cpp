// bench_structer FOLDER [COUNT] [RUNS]: adding a field to a Paradox table of COUNT records
// (default 1,000,000) through the structure editor's Apply, with its progress window shown,
// against the same change made by RestructureTable alone (what bench_structure times), in one
// run, alternating, by the wall clock and by processor time; the median of RUNS (default 3).
// The editor's figure includes its record count and the result box (closed at once).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "BenchTables.h"
#include "engine/Table.h"
#include "structure/StructerTables.h"
#include "structure/StructureCompare.h"
#include "structure/StructureTextWriter.h"
#include "structure/TableStructure.h"
#include "structure/ui/Structer.h"
#include "transfer/Restructure.h"

using namespace korvex;
using namespace korvex::bench;

namespace fs = std::filesystem;

namespace {

struct TTimes {
    double wall = 0, cpu = 0;
};

void OpenOn(TTable& table, const std::string& dir, const char* name) {
    table.SetDatabaseName(dir);
    table.SetTableName(name);
}

TTimes Core(const std::string& dir, const std::string& source) {
    fs::remove(dir + "/c.db");
    fs::copy_file(source, dir + "/c.db");
    TTable table;
    OpenOn(table, dir, "c.db");
    TStringList lines{"[C.DB]"};
    WriteTableStructure(&table, lines);
    lines.push_back(FieldLineKey(3) + "=" + WriteFieldLine(Field("EXTRA", TFieldType::ftDate)));
    const std::string text = JoinDefinitionLines(lines);
    TTimes t;
    int result = -1;
    t.wall = Seconds([&] { t.cpu = CpuSeconds([&] { result = RestructureTable("C.DB", text, dir + "/c.db", {}, table); }); });
    if (result != rsRestructured) throw std::runtime_error("restructure: " + RestructureErrorText());
    return t;
}

TTimes Editor(const std::string& dir, const std::string& source) {
    fs::remove(dir + "/e.db");
    fs::copy_file(source, dir + "/e.db");
    TTable table;
    OpenOn(table, dir, "e.db");
    TStructer editor;
    editor.BindTable(table);
    editor.show();
    QApplication::processEvents();
    TMemTable& rows = editor.Tables().Structure();
    rows.Last();
    rows.Append();
    rows.FieldByName("Name").SetAsString("EXTRA");
    rows.FieldByName("TypName").SetAsString("D");
    rows.Post();
    QTimer closeBox;
    QObject::connect(&closeBox, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    closeBox.start(5);
    TTimes t;
    t.wall = Seconds([&] { t.cpu = CpuSeconds([&] { editor.ApplyBtnClick(0); }); });
    if (editor.result() != QDialog::Accepted) throw std::runtime_error("the editor did not restructure");
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: bench_structer FOLDER [COUNT] [RUNS]\n"), 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string dir = argv[1];
    const int64_t count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    try {
        const std::string source = dir + "/structer_source.db";
        MakeParadoxTable(source, count);
        std::vector<double> coreWall, coreCpu, editorWall, editorCpu;
        for (int i = 0; i < runs; ++i) {
            const TTimes c = Core(dir, source);
            const TTimes e = Editor(dir, source);
            coreWall.push_back(c.wall);
            coreCpu.push_back(c.cpu);
            editorWall.push_back(e.wall);
            editorCpu.push_back(e.cpu);
            std::fprintf(stderr, "run %d of %d done\n", i + 1, runs);
        }
        std::printf("records %lld, median of %d\n", static_cast<long long>(count), runs);
        std::printf("add field  editor %.3f s  core %.3f s  ratio %.2f\n", Median(editorWall), Median(coreWall),
                    Median(editorWall) / Median(coreWall));
        std::printf("processor  editor %.3f s  core %.3f s  ratio %.2f\n", Median(editorCpu), Median(coreCpu),
                    Median(editorCpu) / Median(coreCpu));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
