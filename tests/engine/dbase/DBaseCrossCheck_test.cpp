// Tables we write, read back by independent readers (python3-dbfread and DBD::XBase) through
// scripts/dbase_golden.py. Skipped where a reader is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/FieldText.h"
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
    const std::string name = reader == "dbfread" ? "python3-dbfread" : "DBD::XBase";
    if (!test::CrossCheckerPresent(name, Run(probe, ignored))) return std::nullopt;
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

// Numbers as the grid and exports show them beside what dbfread prints for the same fields
// (Python's str, without the ".0" it gives a whole float): plain digits, no "1e+05".
TEST(DBaseCrossCheck, NumbersShowAsOtherReadersPrintThem) {
    test::TTempDir dir;
    const std::string path = dir.File("numbers.dbf");
    CreateDBaseTable(path, {Field("WHOLE", 'N', 0, 20), Field("MONEY", 'N', 4, 20), Field("TINY", 'N', 10, 20)},
                     {}, {});
    const double rows[][3] = {{100000, 1234.5, 0.00001},
                              {1000000, 0.1, 0.0001},
                              {12345678901234, -0.25, 0.000123},
                              {-2500, 99999999.99, 0.5}};
    std::string ours;
    {
        TDBaseTable t(path, {});
        for (const auto& r : rows) t.InsertRecord({TValue::Float(r[0]), TValue::Float(r[1]), TValue::Float(r[2])});
        TRecord record;
        for (int64_t i = 0; i < t.RecordCount(); ++i) {
            t.ReadRecord(i, record);
            for (size_t f = 0; f < record.size(); ++f) ours += (f ? " | " : "") + ValueToText(record[f]);
            ours += "\n";
        }
    }
    EXPECT_EQ(ours, "100000 | 1234.5 | 1e-05\n1000000 | 0.1 | 0.0001\n12345678901234 | -0.25 | 0.000123\n"
                    "-2500 | 99999999.99 | 0.5\n");
    std::string theirs;
    const std::string script =
        "import dbfread\n"
        "for r in dbfread.DBF('" + path + "', recfactory=list):\n"
        "    print(' | '.join(str(v)[:-2] if str(v).endswith('.0') else str(v) for _, v in r))\n";
    const bool installed = korvex::Run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null", theirs);
    if (!test::CrossCheckerPresent("python3-dbfread", installed))
        GTEST_SKIP() << "python3-dbfread is not installed";
    theirs.clear();
    ASSERT_TRUE(korvex::Run("/usr/bin/python3 -c \"" + script + "\"", theirs));
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace korvex
