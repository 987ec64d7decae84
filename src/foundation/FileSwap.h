// TFileSwap: files written anew put in place of a table's files by renames, recoverable at
// every point (docs/formats/file-swap.md). The caller writes the new files, lists the renames
// in their fixed order and the files to remove after them, and runs the swap: the new files
// and the folder are synced, an intent record (the journal, beside the table) is written and
// synced, the renames done, the removals, the journal removed last. A rename that fails
// undoes the renames made; a process that dies leaves the journal, from which the next open
// (RecoverFileSwap) completes the swap or rolls it back. The running swap holds a lock on its
// journal, so a recovery never acts on a live swap. The caller keeps the table's own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TFileSwap {
public:
    // `tablePath`: the file the journal goes beside (FileSwapJournal). Every file named to
    // the swap lies in that file's folder.
    explicit TFileSwap(std::string tablePath);
    // A swap that did not run to its end removes the new files it was given.
    ~TFileSwap();
    TFileSwap(const TFileSwap&) = delete;
    TFileSwap& operator=(const TFileSwap&) = delete;

    // `fresh`, a complete new file, takes the name `target`; the file of that name, if any,
    // is kept until the swap is done (under `target` + ".old"), so a roll-back can return it.
    // A swap of this one step is a single rename over the old file, with no journal.
    void Replace(const std::string& fresh, const std::string& target);
    // A plain rename onto a free name (the table's files under a name of their own).
    void Rename(const std::string& from, const std::string& to);
    // Removed once every rename is done.
    void RemoveAfter(const std::string& path);

    // Throws what failed; the files are then as before the swap.
    void Run();

private:
    struct TStep {
        std::string From, To;
        bool Fresh = false;  // `From` is a new file (synced here, removed on a roll-back)
    };
    std::string Name(const std::string& path) const;
    void KeepReplacedFiles();
    void RunSingle();

    std::string m_table;
    std::string m_dir;
    std::vector<TStep> m_steps;
    std::vector<std::string> m_removals;
    bool m_done = false;
};

// TNewTableJournal: a table being made is made whole or not at all. For its lifetime a journal
// beside the table (a swap with no renames that removes the table file) is in place and locked;
// a process killed meanwhile leaves it, and the next recovery of the table or its folder
// removes the table file, so no table stands half made (the caller removes what a failure
// leaves). Opens of the table by this process meanwhile do not wait for it. Not copyable.
class TOsFile;
class TNewTableJournal {
public:
    explicit TNewTableJournal(std::string tablePath);
    ~TNewTableJournal();
    TNewTableJournal(const TNewTableJournal&) = delete;
    TNewTableJournal& operator=(const TNewTableJournal&) = delete;

private:
    std::string m_journal;
    std::unique_ptr<TOsFile> m_file;
};

// The journal of the swaps of the table at `tablePath`: "<file name>.swap" beside it.
std::string FileSwapJournal(const std::string& tablePath);

// Completes or rolls back the swap a dead process left beside the table (none: nothing to
// do). Rolls forward when every new file still to be renamed is there whole, else back. A
// live swap of another open is waited for (it holds its journal only while it renames).
void RecoverFileSwap(const std::string& tablePath);

// The same for every table of `folder` that has a journal (one scan of the folder, looking
// for the journals only). A swap that cannot be settled here is left to the open of its table,
// which reports why.
void RecoverFolderSwaps(const std::string& folder);

}  // namespace korvex
