#include "foundation/FileSwap.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include "foundation/FileOps.h"
#include "foundation/FileUtil.h"
#include "foundation/OsError.h"
#include "foundation/OsFile.h"

namespace korvex {

namespace {

// The journal's text (docs/formats/file-swap.md): a title line, one line per rename
// ("R", fresh 0/1, size of the source, source, target), one per removal ("D", name), "END";
// "ROLLBACK" after it when a failed swap is being undone. Fields are separated by tabs;
// names are file names in the table's folder.
constexpr const char* kTitle = "KORVEX FILE SWAP 1";
constexpr const char* kEnd = "END";
constexpr const char* kRollBack = "ROLLBACK";

struct TJournalStep {
    std::string From, To;
    bool Fresh = false;
    int64_t Size = -1;
};

struct TJournal {
    std::vector<TJournalStep> Steps;
    std::vector<std::string> Removals;
    bool Complete = false;
    bool RollBack = false;
};

int64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t')) parts.push_back(part);
    return parts;
}

std::string JournalText(const TJournal& j) {
    std::string text = std::string(kTitle) + "\n";
    for (const TJournalStep& s : j.Steps)
        text += "R\t" + std::string(s.Fresh ? "1" : "0") + "\t" + std::to_string(s.Size) + "\t" + s.From + "\t" + s.To + "\n";
    for (const std::string& r : j.Removals) text += "D\t" + r + "\n";
    return text + kEnd + "\n";
}

// A size as the journal writes it: -1 (a file that was not there) or up to 18 digits.
bool IsSize(const std::string& field) {
    const size_t digits = field.rfind('-', 0) == 0 ? 1 : 0;
    return field.size() > digits && field.size() - digits <= 18 && field.find_first_not_of("0123456789", digits) == std::string::npos;
}

TJournal ParseJournal(const std::string& text) {
    TJournal j;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kTitle) return j;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        if (line == kEnd) j.Complete = true;
        else if (line == kRollBack) j.RollBack = true;
        else if (f.size() == 5 && f[0] == "R" && IsSize(f[2])) j.Steps.push_back({f[3], f[4], f[1] == "1", std::stoll(f[2])});
        else if (f.size() == 2 && f[0] == "D") j.Removals.push_back(f[1]);
        else return TJournal{};  // damaged: nothing of it is trusted
    }
    return j;
}

std::string ReadAll(const TOsFile& file) {
    std::string text(static_cast<size_t>(file.Size()), '\0');
    text.resize(file.ReadAt(0, text.data(), text.size()));
    return text;
}

void RemoveQuietly(const std::string& path) noexcept {
    try {
        RemoveFile(path);
    } catch (const EOsError&) {
        // A leftover file; the table is whole without its removal.
    }
}

// Puts back, last first, every rename that is done (its target there, its source not).
void RollBack(const TJournal& j, const std::string& dir, bool removeFresh) {
    for (auto s = j.Steps.rbegin(); s != j.Steps.rend(); ++s) {
        const std::string from = Join(dir, s->From), to = Join(dir, s->To);
        if (FileExists(to) && !FileExists(from)) RenameFile(to, from);
    }
    if (removeFresh)
        for (const TJournalStep& s : j.Steps)
            if (s.Fresh) RemoveQuietly(Join(dir, s.From));
    SyncFolderOf(Join(dir, "x"));
}

// The renames from `first` on, then the removals.
void RollForward(const TJournal& j, const std::string& dir, size_t first) {
    for (size_t i = first; i < j.Steps.size(); ++i) RenameFile(Join(dir, j.Steps[i].From), Join(dir, j.Steps[i].To));
    SyncFolderOf(Join(dir, "x"));
    for (const std::string& r : j.Removals) RemoveQuietly(Join(dir, r));
}

// Renames are done in order, and no source is the target of an earlier rename, so the
// renames done are those up to the last whose source is gone.
size_t RenamesDone(const TJournal& j, const std::string& dir) {
    size_t done = 0;
    for (size_t i = 0; i < j.Steps.size(); ++i)
        if (!FileExists(Join(dir, j.Steps[i].From))) done = i + 1;
    return done;
}

bool NewFilesWhole(const TJournal& j, const std::string& dir, size_t first) {
    for (size_t i = first; i < j.Steps.size(); ++i)
        if (SizeOf(Join(dir, j.Steps[i].From)) != j.Steps[i].Size) return false;
    return true;
}

void Settle(const TJournal& j, const std::string& dir) {
    if (!j.Complete) return;  // written apart and renamed in whole: never seen half written
    const size_t done = j.RollBack ? 0 : RenamesDone(j, dir);
    if (!j.RollBack && NewFilesWhole(j, dir, done)) return RollForward(j, dir, done);
    RollBack(j, dir, true);
}

// Writes the journal apart, locked (held until the journal is gone: recoveries wait for it) and
// synced, and renames it to its name; the open journal.
TOsFile PlaceJournal(const std::string& journal, const std::string& text) {
    const std::string written = journal + ".tmp";
    RemoveFile(written);
    TOsFile file(written, TOsFile::TMode::Create);
    file.Lock(true, true);
    file.WriteAt(0, text.data(), text.size());
    file.Sync();
    SyncFolderOf(journal);  // the new files' names
    try {
        RenameFile(written, journal);
    } catch (...) {
        RemoveQuietly(written);
        throw;
    }
    return file;
}

// Journals this process holds while it makes a table's files: its own opens of the table go on.
std::mutex g_heldMutex;
std::set<std::string> g_held;

bool HeldHere(const std::string& journal) {
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    return g_held.count(journal) > 0;
}

}  // namespace

std::string FileSwapJournal(const std::string& tablePath) { return tablePath + ".swap"; }

TNewTableJournal::TNewTableJournal(std::string tablePath) : m_journal(FileSwapJournal(tablePath)) {
    TJournal j;
    j.Complete = true;
    j.Removals.push_back(BaseName(tablePath));
    if (j.Removals.back().find_first_of("\t\n") != std::string::npos)
        throw EOsError(tablePath, EINVAL, "cannot be journaled");
    m_file = std::make_unique<TOsFile>(PlaceJournal(m_journal, JournalText(j)));
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    g_held.insert(m_journal);
}

TNewTableJournal::~TNewTableJournal() {
    {
        const std::lock_guard<std::mutex> lock(g_heldMutex);
        g_held.erase(m_journal);
    }
    try {
        SyncFolderOf(m_journal);  // the table's files are on disk before the journal goes
        RemoveFile(m_journal);
        SyncFolderOf(m_journal);
    } catch (const EOsError&) {
        // Left behind, it takes the table away at the next open: never for a table made whole.
        RemoveQuietly(m_journal);
    }
}

TFileSwap::TFileSwap(std::string tablePath) : m_table(std::move(tablePath)), m_dir(DirName(m_table)) {}

// A failed swap has put back what it renamed: the new files lie under their own names.
TFileSwap::~TFileSwap() {
    if (m_done) return;
    for (const TStep& s : m_steps)
        if (s.Fresh) RemoveQuietly(Join(m_dir, s.From));
}

std::string TFileSwap::Name(const std::string& path) const {
    const std::string name = BaseName(path);
    if (DirName(path) != m_dir || name.find_first_of("\t\n") != std::string::npos)
        throw EOsError(path, EINVAL, "cannot take part in a file swap of " + m_table);
    return name;
}

void TFileSwap::Replace(const std::string& fresh, const std::string& target) {
    m_steps.push_back({Name(fresh), Name(target), true});
}

void TFileSwap::Rename(const std::string& from, const std::string& to) {
    m_steps.push_back({Name(from), Name(to), false});
}

void TFileSwap::RemoveAfter(const std::string& path) { m_removals.push_back(Name(path)); }

// A file that a new one replaces goes to "<name>.old" first, so a roll-back can return it.
void TFileSwap::KeepReplacedFiles() {
    std::vector<TStep> steps;
    for (const TStep& s : m_steps) {
        const std::string target = Join(m_dir, s.To);
        if (s.Fresh && FileExists(target)) {
            RemoveFile(target + ".old");  // left by an earlier swap that was completed
            steps.push_back({s.To, s.To + ".old", false});
            m_removals.push_back(s.To + ".old");
        }
        steps.push_back(s);
    }
    m_steps = std::move(steps);
}

// One new file taking one name needs no journal: the rename over the old file is atomic.
void TFileSwap::RunSingle() {
    const std::string from = Join(m_dir, m_steps[0].From);
    TOsFile(from, TOsFile::TMode::ReadWrite).Sync();
    RenameFile(from, Join(m_dir, m_steps[0].To));
    m_done = true;
    SyncFolderOf(from);
}

void TFileSwap::Run() {
    if (m_steps.size() == 1 && m_steps[0].Fresh && m_removals.empty()) return RunSingle();
    KeepReplacedFiles();
    TJournal j;
    for (const TStep& s : m_steps) {
        const std::string from = Join(m_dir, s.From);
        if (s.Fresh) TOsFile(from, TOsFile::TMode::ReadWrite).Sync();
        j.Steps.push_back({s.From, s.To, s.Fresh, SizeOf(from)});
    }
    j.Removals = m_removals;
    const std::string journal = FileSwapJournal(m_table);
    const std::string text = JournalText(j);
    TOsFile file = PlaceJournal(journal, text);
    size_t done = 0;
    try {
        for (; done < m_steps.size(); ++done)
            RenameFile(Join(m_dir, m_steps[done].From), Join(m_dir, m_steps[done].To));
        SyncFolderOf(journal);
    } catch (...) {
        file.WriteAt(text.size(), "ROLLBACK\n", 9);
        file.Sync();
        j.Steps.resize(done);
        RollBack(j, m_dir, false);
        RemoveFile(journal);
        SyncFolderOf(journal);
        throw;
    }
    m_done = true;
    for (const std::string& r : m_removals) RemoveQuietly(Join(m_dir, r));
    RemoveFile(journal);
    SyncFolderOf(journal);
}

void RecoverFileSwap(const std::string& tablePath) {
    const std::string path = FileSwapJournal(tablePath);
    if (HeldHere(path)) return;  // this process is making the table
    for (;;) {
        if (!FileExists(path)) return;
        TOsFile journal;
        try {
            journal = TOsFile(path, TOsFile::TMode::ReadWrite);
        } catch (const EOsError& e) {
            if (e.Errno() == ENOENT) return;
            throw;
        }
        journal.Lock(true, true);  // a live swap ends first
        if (journal.Replaced()) continue;  // its swap ended meanwhile
        Settle(ParseJournal(ReadAll(journal)), DirName(tablePath));
        RemoveFile(path);
        SyncFolderOf(path);
        return;
    }
}

void RecoverFolderSwaps(const std::string& folder) {
    constexpr std::string_view kJournal = ".swap";
    std::vector<std::string> tables;  // listed first: a recovery renames files of the folder
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > kJournal.size() && name.ends_with(kJournal))
            tables.push_back(Join(folder, name.substr(0, name.size() - kJournal.size())));
    }
    for (const std::string& table : tables) {
        try {
            RecoverFileSwap(table);
        } catch (const EOsError&) {
            // Left to the open of its table, which reports why.
        }
    }
}

}  // namespace korvex
