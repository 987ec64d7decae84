#include "app/SearchCommands.h"

#include <QAction>

#include "app/FilterCommands.h"
#include "app/TableWindow.h"
#include "engine/DataSet.h"
#include "grid/DBGridP.h"
#include "grid/IncSearch.h"

namespace korvex {

TSearchCommands::TSearchCommands(TTableWindow& window) : m_window(window), m_search(std::make_unique<TIncSearch>()) {
    TIncSearch& s = *m_search;
    s.AutoTraverse = true;
    s.GridReadOnly = true;
    s.SetGrid(window.Grid());
    // IncSearchLocate: each search remembers its text for "Search a&gain"; the built-in
    // locate does the searching.
    s.OnLocate = [this](TIncSearch& search, TLocateDirection, bool& handled) {
        handled = false;
        m_lastText = search.Text();
        UpdateMenu();
        return false;
    };
    // IncSearchAllowHook: typing in the filter row is the filter's.
    s.AllowHook = [this](TIncSearch&, QChar, bool& doIncSearch) {
        if (m_window.FilterCommands().FiltersMode() && m_window.Grid()->InFilterRow()) doIncSearch = false;
    };
    s.OnTextNotHeld = [this](TIncSearch&, const QString& text) {
        m_window.SetStatusText(QStringLiteral("\"%1\" cannot be written in the table's code page: nothing matches it").arg(text));
    };
}

TSearchCommands::~TSearchCommands() { m_search->SetGrid(nullptr); }

namespace {

// A search moves the record: not while one is being edited (its typed values would be posted).
bool CanSearch(const TDataSet* shown) { return shown && shown->State() == TDataSetState::dsBrowse; }

}  // namespace

void TSearchCommands::IncSearchMnuClick() {
    if (CanSearch(m_window.ShownDataSet())) m_search->StartSearch(QString());
}

void TSearchCommands::SearchAgainMnuClick() {
    if (CanSearch(m_window.ShownDataSet()) && !m_lastText.isEmpty()) m_search->StartSearch(m_lastText);
}

void TSearchCommands::SetEditing(bool on) { m_search->GridReadOnly = !on; }

void TSearchCommands::UpdateMenu() {
    const bool can = CanSearch(m_window.ShownDataSet());
    m_window.Menu().Search->setEnabled(can);
    m_window.Menu().SearchAgain->setEnabled(can && !m_lastText.isEmpty());
}

}  // namespace korvex
