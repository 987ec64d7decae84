// TDBGridP: deleting records and selecting many of them.
#include <QHeaderView>
#include <QTableView>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/GridProgress.h"
#include "grid/GridView.h"

namespace korvex {

namespace {

// Begin and End of the host's progress around a loop, on every path; Step reports every so
// many records and throws EAbort when the user stopped the loop.
class TLoopProgress {
public:
    TLoopProgress(TGridProgress* progress, const QString& what, int64_t total) : m_progress(progress) {
        if (m_progress) m_progress->Begin(what, total);
    }
    ~TLoopProgress() {
        if (m_progress) m_progress->End();
    }
    TLoopProgress(const TLoopProgress&) = delete;
    TLoopProgress& operator=(const TLoopProgress&) = delete;
    void Step(int64_t done) {
        if (m_progress && done % kEvery == 0 && !m_progress->Step(done)) throw EAbort();
    }

private:
    static constexpr int64_t kEvery = 256;
    TGridProgress* m_progress;
};

}  // namespace

bool TDBGridP::DeleteRecord() {
    TDataSet* ds = DataSet();
    if (!LinkActive() || ReadOnly || ds->IsEmpty() || !ds->CanModify()) return false;
    const bool many = m_bookmarks.Count() > 0;
    const QString question = m_bookmarks.Count() < 2 ? QStringLiteral("Delete record?")
                                                     : QStringLiteral("Delete all selected records?");
    if ((Options & dgConfirmDelete) && !AskYesNo(question)) return false;
    HideEditor();
    bool deleted = false;
    if (many) {
        deleted = DeleteSelected();
    } else {
        deleted = RunCommand([ds] { ds->Delete(); });
    }
    if (deleted) emit RecordDeleted();
    return deleted;
}

// From the last selected record to the first; a record the host refuses stays selected, and
// an error or the user's stop ends the loop with the rest in place.
bool TDBGridP::DeleteSelected() {
    TDataSet& ds = *DataSet();
    int64_t done = 0;
    {
        const TBookmarkGuard back(ds);
        const TDisableControlsGuard quiet(ds);
        const int total = m_bookmarks.Count();
        RunCommand([&] {
            TLoopProgress progress(total > 256 ? Progress : nullptr, QStringLiteral("Deleting records..."), total);
            for (int i = m_bookmarks.Count() - 1; i >= 0; --i) {
                progress.Step(total - 1 - i);
                const std::string bookmark = m_bookmarks.Item(i);
                if (!ds.BookmarkValid(bookmark)) {
                    m_bookmarks.RemoveAt(i);  // deleted meanwhile by someone else
                    continue;
                }
                ds.GotoBookmark(bookmark);
                if (!AskSelectChange(TGridSelectChange::scDelete, i, false)) continue;
                ds.Delete();
                m_bookmarks.RemoveAt(i);
                ++done;
            }
        });
    }
    return done > 0;
}

bool TDBGridP::AskSelectChange(TGridSelectChange change, int item, bool selecting) {
    if (!OnMultiSelectChange) return true;
    bool accept = true;
    try {
        OnMultiSelectChange(change, item, selecting, accept);
    } catch (...) {
        return false;  // a handler that fails refuses
    }
    return accept;
}

void TDBGridP::SelectionChanged() {
    m_view->viewport()->update();
    m_view->verticalHeader()->viewport()->update();
}

bool TDBGridP::RowSelected(int row) const {
    if (!(Options & dgMultiSelect) || m_bookmarks.Count() == 0 || !LinkActive()) return false;
    return m_bookmarks.Contains(m_model->BookmarkAt(row));
}

void TDBGridP::ClearSelection() {
    if (!(Options & dgMultiSelect)) return;
    m_selecting = false;
    m_bookmarks.Clear(true);
}

void TDBGridP::ExtendSelection(int64_t count) {
    if (!LinkActive() || !WriteEdit()) return;
    HideEditor();
    TDataSet& ds = *DataSet();
    const int direction = count < 0 ? -1 : 1;
    const int64_t steps = count == INT64_MIN ? INT64_MAX : (count < 0 ? -count : count);
    RunCommand([&] {
        ds.CheckBrowseMode();
        if (OnMultiSelectChange) {
            // Every row is put to the host, one by one.
            const TDisableControlsGuard quiet(ds);
            m_bookmarks.SetCurrentRowSelected(true);
            for (int64_t i = 0; i < steps && ds.MoveBy(direction) != 0; ++i) m_bookmarks.SetCurrentRowSelected(true);
            return;
        }
        std::vector<std::string> reached{ds.GetBookmark()};
        // The rows reached so far are selected also when the loop is stopped.
        struct TCommit {
            TBookmarkList& list;
            std::vector<std::string>& items;
            ~TCommit() {
                try {
                    list.AddMany(std::move(items));
                } catch (...) {
                    // the dataset closed meanwhile: nothing to select
                }
            }
        } commit{m_bookmarks, reached};
        const TDisableControlsGuard quiet(ds);
        const int64_t total = count == INT64_MIN || count == INT64_MAX ? ds.RecordCount() : steps;
        TLoopProgress progress(total > 4096 ? Progress : nullptr, QStringLiteral("Selecting records..."), total);
        for (int64_t i = 0; i < steps && ds.MoveBy(direction) != 0; ++i) {
            reached.push_back(ds.GetBookmark());
            progress.Step(i + 1);
        }
    });
}

}  // namespace korvex
