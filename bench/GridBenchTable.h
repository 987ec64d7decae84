// The tables of the table-window benchmarks: made once in a folder and reused by later runs;
// and the process's resident memory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "engine/Table.h"

namespace korvex::bench {

inline long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// NAME (A 20), QTY (integer), CITY (A 30): `count` records, made unless the file already
// holds them. `type`: "DBASE" or "PARADOX".
inline QString MakeGridBenchTable(const QString& folder, const char* type, int64_t count) {
    const QString name =
        QString("grid_bench_%1.%2").arg(count).arg(QString(type) == "DBASE" ? "dbf" : "db");
    const QString path = QDir(folder).filePath(name);
    TTable t;
    t.SetTableType(type);
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName(name.toStdString());
    if (QFileInfo::exists(path)) {
        t.Open();
        if (t.RecordCount() == count) return path;
        t.Close();
    }
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.FieldDefs().Add("CITY", TFieldType::ftString, 30);
    t.CreateTable();
    t.Open();
    std::fprintf(stderr, "making %lld records...\n", static_cast<long long>(count));
    for (int64_t i = 0; i < count; ++i) {
        t.AppendRecord({TValue::Text("name " + std::to_string(i)), TValue::Integer(i),
                        TValue::Text(i % 2 ? "Brno" : "Praha")});
        if (i % 100000 == 99999) std::fprintf(stderr, "  %lld\n", static_cast<long long>(i + 1));
    }
    return path;
}

}  // namespace korvex::bench
