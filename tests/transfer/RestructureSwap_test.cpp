// A restructure stopped right after each of its renames, or with each rename failing in turn,
// leaves the table under its own name, whole, in the old structure or the new one
// (docs/formats/file-swap.md): records and memos, the integrity check and an independent
// reader agree.
#include <gtest/gtest.h>
#include <filesystem>

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "foundation/FileFaults.h"
#include "support/FaultRun.h"
#include "structure/StructureCompare.h"
#include "structure/TableFromDefinition.h"
#include "transfer/Restructure.h"
#include "../engine/paradox/ParadoxTestSupport.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 30;

// Ext keeps its leading dot, because file names are built as "t" + Ext; Section must match the
// header that Definition writes.
struct TFormatCase {
    const char* Ext;
    const char* Section;
    const char* Keys;  // the index lines of the definition
};

const TFormatCase kFormats[] = {
    {".db", "T.DB", "Ix0=\"\";\"ID\";PU\r\nIx1=\"BYNAME\";\"NAME\";\r\n"},
    {".dbf", "T.DBF", "Ix0=\"BYNAME\";\"NAME\";\r\n"},
};

// The two structures differ only in the EXTRA field, which is how CheckWhole later tells the old
// one from the new.
std::string Definition(const TFormatCase& c, bool extra) {
    return std::string("[") + c.Section + "]\r\nField00=\"ID\";I;0;;\"\"\r\nField01=\"NAME\";A;20;;\"\"\r\n" +
           "Field02=\"NOTE\";M;10;;\"\"\r\n" + (extra ? "Field03=\"EXTRA\";A;5;;\"\"\r\n" : "") + c.Keys;
}

// Every third note is empty; the others vary in length, so memos of many sizes are moved. The
// remainder is taken before the 1 is added: i = 1 gives 42 letters "b", i = 20 gives 1 + 820 % 700
// = 121 letters "u".
std::string Note(int i) { return i % 3 ? std::string(1 + i * 41 % 700, static_cast<char>('a' + i % 26)) : ""; }

// Must use the same line layout as CheckWhole. IDs rise while the name numbers fall, so the first
// line is "1|name 30|" with an empty note.
std::string Expected() {
    std::string rows;
    for (int i = 0; i < kRows; ++i) rows += std::to_string(i + 1) + "|name " + std::to_string(kRows - i) + "|" + Note(i) + "\n";
    return rows;
}

// Returns void because ASSERT_TRUE leaves the function with a bare return.
void Fill(const std::string& path, const TFormatCase& c) {
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(path, c.Section, Definition(c, false), nullptr, &t));
    t.Close();
    t.Open();
    for (int i = 0; i < kRows; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsString(std::to_string(i + 1));
        t.FieldByName("NAME").SetAsString("name " + std::to_string(kRows - i));
        if (!Note(i).empty()) t.FieldByName("NOTE").SetAsString(Note(i));
        t.Post();
    }
    t.Close();
}

// Works on a closed table given by folder and file name. No confirmation callback is needed, since
// the new definition only adds a field and loses none.
int Restructure(const std::string& path, const TFormatCase& c) {
    TTable t;
    t.SetDatabaseName(fs::path(path).parent_path().string());
    t.SetTableName(fs::path(path).filename().string());
    return RestructureTable(c.Section, Definition(c, true), "", nullptr, t);
}

// The records another reader sees: pxlib's count line, or dbfread's rows; "" when the reader
// is not installed.
std::string IndependentCount(const std::string& path, const TFormatCase& c) {
    if (std::string(c.Ext) == ".db") {
        if (!test::HavePxDump()) return "";
        const std::string dump = test::PxDump(path);
        return dump.substr(0, dump.find('\n'));
    }
    std::string out;
    // The newline inside the quoted script separates the import from the print, which writes "R
    // 30" for thirty rows.
    const std::string command = "/usr/bin/python3 -c \"import dbfread\nprint('R', len(list(dbfread.DBF('" + path +
                                "', encoding='latin1'))))\" 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    // release() hands the pipe over, so pclose runs once and its status can be read here. A failed
    // command gives "", which CheckWhole takes as no answer.
    if (pclose(pipe.release()) != 0) return "";
    return out.substr(0, out.find('\n'));
}

// Opens the table as a user would next and checks it is whole; answers whether it has the
// new structure.
bool CheckWhole(const std::string& path, const TFormatCase& c) {
    TTable t;
    t.SetDatabaseName(fs::path(path).parent_path().string());
    t.SetTableName(fs::path(path).filename().string());
    t.Open();
    // Looked up while the table is open; the answer is returned only after the other checks have
    // run.
    const bool changed = t.FindField("EXTRA") != nullptr;
    std::string rows;
    for (t.First(); !t.Eof(); t.Next())
        rows += t.FieldByName("ID").AsString() + "|" + t.FieldByName("NAME").AsString() + "|" +
                t.FieldByName("NOTE").AsString() + "\n";
    t.Close();
    EXPECT_TRUE(rows == Expected()) << "the records or memos changed:\n" << rows;
    // The integrity check and the outside reader work on the path, so they come after Close.
    EXPECT_EQ(FindTableFormat(c.Ext)->Check(path, {}), std::vector<std::string>{});
    const std::string other = IndependentCount(path, c);
    if (!other.empty()) {
        EXPECT_EQ(other, "R " + std::to_string(kRows));
    }
    // No swap file may be left beside the table once it has been opened again.
    EXPECT_FALSE(fs::exists(path + ".swap"));
    return changed;
}

// One format's table, filled once, copied fresh for every run.
class TSwapRuns {
public:
    // Ext + 1 skips the dot, giving each format its own folder, "db" or "dbf", in the shared temp
    // dir. The case is kept by reference and must outlive this object; kFormats does.
    TSwapRuns(const test::TTempDir& dir, const TFormatCase& c) : m_root(dir.File(c.Ext + 1)), m_case(c) {
        fs::create_directories(m_root + "/template");
        Fill(m_root + "/template/t" + c.Ext, c);
    }
    // Copies the whole template folder, so files kept beside the table come along. Each call wipes
    // the same work folder, which ends the use of the path from the call before.
    std::string Fresh() const {
        fs::remove_all(m_root + "/work");
        fs::copy(m_root + "/template", m_root + "/work");
        return m_root + "/work/t" + m_case.Ext;
    }
    // A run without faults gives the number of renames, the upper bound for the loops that stop or
    // fail each one in turn. The counter is cleared after the copy and just before the
    // restructure, so it covers that run alone.
    int64_t RenamesOfARestructure() const {
        const std::string path = Fresh();
        TFileFaults::Clear();
        EXPECT_EQ(Restructure(path, m_case), rsRestructured) << RestructureErrorText();
        return TFileFaults::Counted(TFileOp::Rename);
    }

private:
    std::string m_root;
    const TFormatCase& m_case;
};

TEST(RestructureSwapTest, KilledAfterAnyRenameTheTableIsWholeAtTheNextOpen) {
    test::TTempDir dir;
    for (const TFormatCase& c : kFormats) {
        const TSwapRuns runs(dir, c);
        const int64_t renames = runs.RenamesOfARestructure();
        // Guards the loop below: with a count of zero it would pass without testing anything.
        ASSERT_GT(renames, 3) << c.Ext;
        int changed = 0;
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(c.Ext) + ": killed after rename " + std::to_string(n) + " of " + std::to_string(renames));
            const std::string path = runs.Fresh();
            const int status = test::RunUnderFault(test::KillAfterRename(n), [&] { Restructure(path, c); });
            // This status proves that the run was stopped at its rename and did not simply finish.
            EXPECT_EQ(status, TFileFaults::kKilledStatus);
            changed += CheckWhole(path, c);
        }
        EXPECT_GT(changed, 0) << c.Ext;  // the swaps stopped after their journal were completed
    }
}

TEST(RestructureSwapTest, ARenameFailingAtAnyStepLeavesTheTableWhole) {
    test::TTempDir dir;
    for (const TFormatCase& c : kFormats) {
        const TSwapRuns runs(dir, c);
        const int64_t renames = runs.RenamesOfARestructure();
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(c.Ext) + ": rename " + std::to_string(n) + " of " + std::to_string(renames) + " fails");
            const std::string path = runs.Fresh();
            // Stays -1 if the restructure throws, which is reported as a failure of its own.
            int result = -1;
            {
                // The guard's block ends before CheckWhole, so the table is reopened without the
                // fault.
                TFileFaultGuard guard(test::FailRename(n, EACCES));
                try {
                    result = Restructure(path, c);
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
            const bool changed = CheckWhole(path, c);
            // The result code must agree with the disk: EXTRA is present exactly when success was
            // reported.
            EXPECT_EQ(changed, result == rsRestructured) << RestructureErrorText();
        }
    }
}

}  // namespace
}  // namespace korvex
