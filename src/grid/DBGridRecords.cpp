// TDBGridP: deleting records from the grid's keys.
#include "engine/DataSet.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"

namespace korvex {

bool TDBGridP::DeleteRecord() {
    TDataSet* ds = DataSet();
    if (!LinkActive() || ReadOnly || ds->IsEmpty() || !ds->CanModify()) return false;
    bool deleted = false;
    RunCommand([&] {
        if ((Options & dgConfirmDelete) && !AskYesNo(QStringLiteral("Delete record?"))) return;
        HideEditor();
        ds->Delete();
        deleted = true;
    });
    if (deleted) emit RecordDeleted();
    return deleted;
}

}  // namespace korvex
