// Tables we write, read back by independent readers (python3-dbfread and DBD::XBase) through
// scripts/dbase_golden.py. Skipped where a reader is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

const std::string kScripts = std::string(KORVEX_TEST_DATA_DIR) + "/../../scripts";

bool Run(const std::string& command, std::string& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return false;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return pclose(pipe.release()) == 0;
}

// The dump of `path` by the named reader ("dbfread" or "perl"); nullopt when not installed.
std::optional<std::string> IndependentDump(const std::string& reader, const std::string& path) {
    std::string ignored;
    const std::string probe = reader == "dbfread" ? "/usr/bin/python3 -c 'import dbfread' 2>/dev/null"
                                                  : "perl -MXBase -e 1 2>/dev/null";
    if (!Run(probe, ignored)) return std::nullopt;
    const std::string fn = reader == "dbfread" ? "with_dbfread" : "with_perl";
    std::string out;
    const std::string cmd = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" + kScripts +
                            "'); import dbase_golden as g; [print(' | '.join(r)) for r in g." + fn + "('" + path +
                            "')]\"";
    EXPECT_TRUE(Run(cmd, out)) << cmd;
    return out;
}

template <typename... TArgs>
TFieldDef Field(TArgs... args) { return test::NativeField(args...); }

struct TLevelCase {
    int Level;
    std::vector<TFieldDef> Fields;
    std::vector<TRecord> Rows;
};

std::vector<TLevelCase> Cases() {
    const auto day = [](int y, int m, int d) { return TValue::Date(DaysFromCivil(y, m, d)); };
    std::vector<TFieldDef> fields3 = {Field("NAME", 'C', 12), Field("PRICE", 'N', 2, 9), Field("QTY", 'N', 0, 6),
                                      Field("BORN", 'D'), Field("OK", 'L'), Field("NOTES", 'M')};
    std::vector<TRecord> rows3 = {
        {TValue::Text("Alpha"), TValue::Float(12.5), TValue::Integer(3), day(1999, 12, 31), TValue::Boolean(true),
         TValue::Text("first memo\r\nwith two lines")},
        {TValue::Text("  lead"), TValue::Float(-1234.25), TValue::Integer(-99999), day(2000, 2, 29),
         TValue::Boolean(false), TValue::Text(std::string(700, 'm'))},
        {TValue(), TValue(), TValue(), TValue(), TValue(), TValue()},
    };
    auto fields4 = fields3;
    fields4.push_back(Field("RATIO", 'F', 4, 12));
    auto rows4 = rows3;
    rows4[0].push_back(TValue::Float(0.0625));
    rows4[1].push_back(TValue::Float(-3.5));
    rows4[2].push_back(TValue());
    return {{3, fields3, rows3}, {4, fields4, rows4}};
}

TEST(DBaseCrossCheck, TablesWeWriteReadTheSameElsewhere) {
    for (const auto& c : Cases()) {
        test::TTempDir dir;
        const std::string path = dir.File("cross.dbf");
        TCreateTableOptions o;
        o.Level = c.Level;
        CreateDBaseTable(path, c.Fields, {}, o);
        std::string expected;
        {
            TDBaseTable t(path, {});
            for (const auto& r : c.Rows) {
                t.InsertRecord(r);
                expected += test::DumpRecord(r) + "\n";
            }
            t.InsertRecord(c.Rows[0]);
            t.DeleteRecord(3);  // a deleted record neither reader may show
        }
        for (const char* reader : {"dbfread", "perl"}) {
            SCOPED_TRACE(std::string(reader) + " level " + std::to_string(c.Level));
            const auto dump = IndependentDump(reader, path);
            if (!dump) {
                std::printf("%s is not installed; skipped\n", reader);
                continue;
            }
            std::string got = *dump;
            // dbfread takes the length of a dBASE IV memo block without its 8-byte lead, so it
            // shows 8 bytes past the memo (our padding NULs); dBASE IV's own files show the same.
            if (c.Level == 4 && std::string(reader) == "dbfread")
                for (size_t at; (at = got.find("\\x00")) != std::string::npos;) got.erase(at, 4);
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
}  // namespace korvex
