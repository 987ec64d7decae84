#include "app/FilterCommands.h"

#include <QAction>
#include <QLabel>

#include "app/TableWindow.h"
#include "engine/DataSet.h"
#include "grid/DBGridP.h"

namespace korvex {

TFilterCommands::TFilterCommands(TTableWindow& window) : m_window(window) {
    const TTableWindowMenu& m = window.Menu();
    m.FiltersOff->setEnabled(false);
    m.Filters->setEnabled(true);
    m.FuInstant->setEnabled(true);
    m.FuSlow->setEnabled(true);
    m.FuInstant->setChecked(true);
    TDBGridP* grid = window.Grid();
    grid->SetFilterUpdate(TFilterUpdate::foInstantUpdate);
    grid->OnFiltersChanged = [this](TColumn* column, bool post) { GridFiltersChanged(column, post); };
}

void TFilterCommands::SetFiltersMode(bool on) {
    TDBGridP* grid = m_window.Grid();
    TDataSet* shown = m_window.ShownDataSet();
    if (on == m_filters) {
        if (on) grid->SetShowFilters(true);
        return;
    }
    if (on && (!shown || !shown->Active())) return;
    m_filters = on;
    const TTableWindowMenu& m = m_window.Menu();
    m.Filters->setChecked(on);
    m.FiltersOff->setEnabled(on);
    grid->SetShowFilters(on);
    if (shown && shown->Active()) {
        shown->SetFiltered(true);
        grid->ActivateFilters(nullptr, on);
    }
    if (!on) grid->SetFilterTexts(QString());
    m_window.UpdateStatusPanels();
}

void TFilterCommands::FuInstantItemClick() {
    m_window.Menu().FuInstant->setChecked(true);
    m_window.Grid()->SetFilterUpdate(TFilterUpdate::foInstantUpdate);
}

void TFilterCommands::fuFieldItemClick() {
    m_window.Menu().FuSlow->setChecked(true);
    m_window.Grid()->SetFilterUpdate(TFilterUpdate::foFieldUpdate);
}

void TFilterCommands::GridFiltersChanged(TColumn*, bool) {
    m_window.StatusPanel(1)->setText(QStringLiteral("??? R"));
}

}  // namespace korvex
