// Network control: a folder whose directory lock file a live program holds for another net
// file is refused with a network error naming both folders; a session bound to the folder of
// that net file opens it; a lock file nobody holds stops nothing; the engine adds nothing of
// its own to the folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <set>

#include "ParadoxTestSupport.h"
#include "PxLockFiles.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxNetControl.h"
#include "engine/sql/Query.h"

namespace korvex::test {
namespace {

constexpr uint32_t kStamp = 0x5A17C0DE;
constexpr uint32_t kOtherStamp = 0x0BADF00D;

// data/ holds the table; net/ and other/ hold net files of two identities.
class NetControl : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"data", "net", "other"}) std::filesystem::create_directory(m_root.Path(sub));
        WriteBytes(m_root.Path("net/PDOXUSRS.NET"), PxNetFileBytes(kStamp));
        WriteBytes(m_root.Path("other/PDOXUSRS.NET"), PxNetFileBytes(kOtherStamp));
        ParadoxTableFormat().Create(Table(), {Field("Id", TFieldType::ftInteger)}, {}, {});
    }
    std::string Dir(const std::string& sub) const { return sub.empty() ? "" : m_root.Path(sub) + "/"; }
    std::string Table() const { return m_root.Path("data/t.db"); }
    // The open's error code, 0 when it opens.
    uint16_t OpenCode(const std::string& netFileDir, std::string* message = nullptr) const {
        try {
            TOpenOptions options;
            options.NetFileDir = netFileDir;
            ParadoxTableFormat().Open(Table(), options);
            return 0;
        } catch (const EDBEngineError& e) {
            if (message) *message = e.what();
            return e.ErrorCode();
        }
    }

    TScratchDir m_root;
};

struct TNetCase {
    const char* Name;
    const char* LockFile;    // nullptr: the folder has none
    const char* LockNetDir;  // "@net": the net/ folder's own path, spelled differently
    uint32_t LockStamp;
    bool Live;
    const char* SessionDir;  // "" = the default session's: none
    bool Conflict;
};

const TNetCase kCases[] = {
    {"no lock file", nullptr, "", 0, false, "", false},
    {"live lock, default session", "PDOXUSRS.LCK", "P:\\", kStamp, true, "", true},
    {"live lock, session on the same net file", "PDOXUSRS.LCK", "P:\\", kStamp, true, "net", false},
    {"live lock, session on another net file", "PDOXUSRS.LCK", "P:\\", kStamp, true, "other", true},
    {"live lock naming the session's folder", "PDOXUSRS.LCK", "@net", 0x5555, true, "net", false},
    {"lock nobody holds", "PDOXUSRS.LCK", "P:\\", kStamp, false, "", false},
    {"lock file in lower case", "pdoxusrs.lck", "\\\\SERVER\\SHARE\\DATA\\", kStamp, true, "other", true},
};

TEST_F(NetControl, WhichLockFilesRefuseTheOpen) {
    for (const TNetCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TLiveLock> live;
        const std::string lockPath = m_root.Path(std::string("data/") + (c.LockFile ? c.LockFile : ""));
        if (c.LockFile) {
            std::string netDir = c.LockNetDir;
            if (netDir == "@net") {  // upper case, backslashes, no trailing separator
                netDir = m_root.Path("net");
                for (auto& ch : netDir) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            WriteBytes(lockPath, PxDirLockBytes(netDir, c.LockStamp));
            if (c.Live) {
                live = std::make_unique<TLiveLock>(lockPath);
                ASSERT_TRUE(live->Held());
            }
        }
        std::string message;
        EXPECT_EQ(OpenCode(Dir(c.SessionDir), &message), c.Conflict ? kErrNetFileConflict : 0);
        if (c.Conflict) {
            EXPECT_NE(message.find(Dir("data")), std::string::npos) << message;
            EXPECT_NE(message.find(c.LockNetDir), std::string::npos) << message;
            EXPECT_NE(message.find(*c.SessionDir ? Dir(c.SessionDir) : "none"), std::string::npos) << message;
        }
        live.reset();
        if (c.LockFile) std::filesystem::remove(lockPath);
    }
}

TEST_F(NetControl, FilesThatAreNotLockOrNetFilesAreNotReadAsSuch) {
    const std::string lockPath = m_root.Path("data/PDOXUSRS.LCK");
    for (const std::string& bytes : {std::string(), std::string("plain text"), std::string(0x800, '\x23'),
                                     PxDirLockBytes("P:\\", kStamp).substr(0, 0x110)}) {
        WriteBytes(lockPath, bytes);
        EXPECT_FALSE(ReadPxDirLock(lockPath).has_value());
        TLiveLock live(lockPath);
        EXPECT_EQ(OpenCode(""), 0);
    }
    std::string net = PxNetFileBytes(kStamp);
    EXPECT_EQ(ReadPxNetFileStamp(m_root.Path("net/PDOXUSRS.NET")), kStamp);
    net[0] = 3;  // another version of the net file: its identity is elsewhere
    WriteBytes(m_root.Path("other/PDOXUSRS.NET"), net);
    EXPECT_FALSE(ReadPxNetFileStamp(m_root.Path("other/PDOXUSRS.NET")).has_value());
}

// Whether opening the dataset fails with a network error.
bool RefusedForNetwork(TDataSet& dataSet) {
    try {
        dataSet.Open();
        return false;
    } catch (const EDBEngineError& e) {
        return e.HasCategory(kErrCatNetwork);
    }
}

// The recovery the table window makes: the default session is refused, a private session
// (tagged, named, bound to the folder that holds the net file) opens the table, and it is
// idle again once the table closes.
TEST_F(NetControl, APrivateSessionOnTheFoldersNetFileOpensIt) {
    WriteBytes(m_root.Path("data/PDOXUSRS.NET"), PxNetFileBytes(kStamp));
    WriteBytes(m_root.Path("data/PDOXUSRS.LCK"), PxDirLockBytes("P:\\", kStamp));
    TLiveLock live(m_root.Path("data/PDOXUSRS.LCK"));
    ASSERT_TRUE(live.Held());

    TTable table;
    table.SetDatabaseName(Dir("data"));
    table.SetTableName("t.db");
    EXPECT_TRUE(RefusedForNetwork(table));
    EXPECT_EQ(Session().DataSetCount(), 0);

    TSession priv;
    priv.SetTag(0x7DFE77E3);
    priv.SetNetFileDir(Dir("data"));
    priv.SetSessionName("net_priv");
    priv.SetActive(true);
    table.SetSessionName("net_priv");
    table.Open();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(priv.DataSetCount(), 1);
    table.AppendRecord({TValue::Integer(7)});
    EXPECT_EQ(table.RecordCount(), 1);
    table.Close();
    EXPECT_EQ(priv.DataSetCount(), 0);

    // Queries open the folder's tables through their session the same way.
    TQuery query;
    query.SetDatabaseName(Dir("data"));
    query.SetSQL("select * from t");
    EXPECT_TRUE(RefusedForNetwork(query));
    query.SetSessionName("net_priv");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
}

// Peers keep their lock files; the engine reads them and writes none, so a folder on
// read-only media opens as well and nothing is left behind after a crash of ours.
TEST_F(NetControl, TheEngineWritesNoLockOrNetFiles) {
    const std::string lock = PxDirLockBytes("P:\\", kStamp);
    WriteBytes(m_root.Path("data/PDOXUSRS.LCK"), lock);
    WriteBytes(m_root.Path("data/PARADOX.LCK"), lock.substr(0, 0x6E));
    auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_root.Path("data")))
            if (entry.path().extension() != ".db") files[entry.path().filename().string()] = ReadAll(entry.path().string());
        return files;
    };
    const auto before = listing();
    {
        TOpenOptions options;
        options.NetFileDir = Dir("net");
        auto driver = ParadoxTableFormat().Open(Table(), options);
        driver->InsertRecord({TValue::Integer(1)});
        driver->Flush();
    }
    EXPECT_EQ(listing(), before);

    namespace fs = std::filesystem;
    fs::permissions(Table(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(m_root.Path("data"), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    TOpenOptions readOnly;
    readOnly.ReadOnly = true;
    EXPECT_EQ(ParadoxTableFormat().Open(Table(), readOnly)->RecordCount(), 1);
    fs::permissions(m_root.Path("data"), fs::perms::owner_all, fs::perm_options::replace);
}

// Creating, deleting and renaming a session's table ask what opening asks: in a folder that
// a live program controls through another net file, each fails with a network error and
// changes nothing; a session bound to that net file's folder does them.
TEST_F(NetControl, CreateDeleteAndRenameAreRefusedLikeTheOpen) {
    WriteBytes(m_root.Path("data/PDOXUSRS.LCK"), PxDirLockBytes("P:\\", kStamp));
    TLiveLock live(m_root.Path("data/PDOXUSRS.LCK"));
    ASSERT_TRUE(live.Held());
    TSession priv;
    priv.SetNetFileDir(Dir("net"));
    priv.SetSessionName("net_files");
    priv.SetActive(true);
    const std::function<void(TTable&)> steps[] = {
        [](TTable& t) {
            t.SetTableName("new.db");
            t.FieldDefs().Add("Id", TFieldType::ftInteger);
            t.CreateTable();
        },
        [](TTable& t) { t.SetTableName("t.db"); t.RenameTable("u.db"); },
        [](TTable& t) { t.SetTableName("u.db"); t.DeleteTable(); },
    };
    const char* const after[] = {"new.db", "u.db", nullptr};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto files = [&] {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_root.Path("data")))
                names.insert(entry.path().filename().string());
            return names;
        };
        const auto before = files();
        TTable table;
        table.SetDatabaseName(Dir("data"));
        try {
            steps[i](table);
            ADD_FAILURE() << "step " << i << " was not refused";
        } catch (const EDBEngineError& e) {
            EXPECT_TRUE(e.HasCategory(kErrCatNetwork)) << e.what();
        }
        EXPECT_EQ(files(), before) << "step " << i;
        TTable bound;
        bound.SetDatabaseName(Dir("data"));
        bound.SetSessionName("net_files");
        steps[i](bound);
        EXPECT_TRUE(!after[i] || std::filesystem::exists(m_root.Path(std::string("data/") + after[i]))) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(m_root.Path("data/u.db")));
}

}  // namespace
}  // namespace korvex::test
