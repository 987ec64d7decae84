/*
 * Builds one table window, connects its menu and grid to the handler objects, and keeps the status
 * bar and menus in step with the dataset shown. The constructor makes the menu and widgets first,
 * then the handlers, and connects them last, because the connections capture raw handler pointers.
 * Grid, panels and menus read m_shown, which starts as the window's own m_table and can be
 * switched to another dataset such as a query result. Long work holds a TLongCommand: it raises
 * m_busy, and Tick lets events through so that Escape or closing the window can set m_abort, which
 * Tick turns into EAbort.
 */
#include "app/TableWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ColumnCommands.h"
#include "app/FilterCommands.h"
#include "app/GridCommands.h"
#include "app/SearchCommands.h"
#include "app/MemoCommands.h"
#include "app/SqlPage.h"
#include "app/StructureCommands.h"
#include "app/TableCommands.h"
#include "app/MainHid.h"
#include "app/TableOpen.h"
#include "app/VisualProps.h"
#include "app/GridLoopProgress.h"
#include "engine/Table.h"
#include "engine/TableDriver.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/Errors.h"
#include "grid/DBGridP.h"
#include "grid/FilteredWalk.h"

namespace korvex {

namespace {

// Both the side of the square expand button and the width of the collapsed right panel, so that
// exactly the button stays in view.
constexpr int kCollapsedWidth = 16;

}  // namespace

TTableWindow::TTableWindow(const QString& currentFolder)
    : m_table(std::make_unique<TTable>()), m_currentFolder(currentFolder) {
    // Closing deletes the window, so it has to be created with new, and a pointer to it must not
    // be used after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Korvex"));
    m_shown = m_table.get();
    m_menu = BuildTableWindowMenu(*this);
    BuildWidgets();
    m_opener = std::make_unique<TOpenHandler>(*this);
    m_visual = std::make_unique<TVisualProps>(*this);
    m_gridCommands = std::make_unique<TGridCommands>(*this);
    m_tableCommands = std::make_unique<TTableCommands>(*this);
    m_columnCommands = std::make_unique<TColumnCommands>(*this);
    m_memoCommands = std::make_unique<TMemoCommands>(*this);
    m_filterCommands = std::make_unique<TFilterCommands>(*this);
    m_structureCommands = std::make_unique<TStructureCommands>(*this);
    m_searchCommands = std::make_unique<TSearchCommands>(*this);
    m_progress = std::make_unique<TGridLoopProgress>(*this);
    // The grid keeps a raw pointer to an object the window owns; the destructor takes it back
    // before that object goes.
    m_grid->Progress = m_progress.get();
    ConnectMenu();
    if (TmainHid* hid = TmainHid::Instance()) {
        hid->AddWindow(this);
        ApplyWindowFont(hid->SharedFont());
    }
    SetRightPanelExpanded(false);
    m_pages->setCurrentIndex(0);
    m_sqlPage->CopyPopupInto(m_menu.QueryMenu);
    UpdatePageMenus();
    m_grid->SetDataSet(m_table.get());
    m_grid->AcceptClickTitle = true;
    SetEditing(false);
    UpdateTableMenus();
    UpdateStatusPanels();
    // The filter is installed on the application, so each window sees the events of all widgets.
    // eventFilter therefore compares widget->window() with this before it takes a key.
    qApp->installEventFilter(this);
    resize(720, 460);
}

TTableWindow::~TTableWindow() {
    // The filter goes first: events delivered during the teardown would otherwise reach
    // eventFilter, which uses handlers that are being destroyed.
    qApp->removeEventFilter(this);
    m_memoCommands->CloseAll();  // the memo windows let go of the table before it goes
    // The grid is a child widget, deleted by the QWidget base after the members of this class.
    // Without these two resets it would outlive the progress object and the table it points to.
    m_grid->Progress = nullptr;
    m_grid->SetDataSet(nullptr);
    // The handlers go before the table: it must not call them while it closes.
    m_table->AfterOpen = nullptr;
    m_table->AfterClose = nullptr;
    if (TmainHid* hid = TmainHid::Instance()) hid->RemoveWindow(this);
}

void TTableWindow::BuildWidgets() {
    m_grid = new TDBGridP(this);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(BuildRightPanel());
    // Only the grid has a stretch factor, so it takes up the change when the window is resized and
    // the right panel keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // A width the user drags is remembered for the next expansion. The test keeps the 16 pixels of
    // the collapsed panel from replacing it.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        if (RightPanelExpanded()) m_rightPanelWidth = m_rightPanel->width();
    });
    setCentralWidget(m_splitter);
    BuildStatusBar();
}

QWidget* TTableWindow::BuildRightPanel() {
    m_rightPanel = new QWidget(this);
    auto* layout = new QVBoxLayout(m_rightPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_expandButton = new QToolButton(m_rightPanel);
    m_expandButton->setCheckable(true);
    m_expandButton->setArrowType(Qt::LeftArrow);
    m_expandButton->setFixedSize(kCollapsedWidth, kCollapsedWidth);
    m_expandButton->setToolTip(QStringLiteral("SQL and structure"));
    layout->addWidget(m_expandButton, 0, Qt::AlignLeft | Qt::AlignTop);
    m_pages = new QTabWidget(m_rightPanel);
    m_sqlPage = std::make_unique<TSqlPage>(*this);
    m_sqlEditor = m_sqlPage->Editor();
    m_databaseBox = m_sqlPage->DatabaseBox();
    // The order of the tabs is fixed: UpdatePageMenus, ShowSqlPage and ShowStructurePage address
    // SQL as index 0 and Structure as index 1.
    m_pages->addTab(m_sqlPage->Widget(), QStringLiteral("&SQL:"));
    m_structureEditor = new QPlainTextEdit(m_rightPanel);
    m_structureEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pages->addTab(m_structureEditor, QStringLiteral("Structure"));
    layout->addWidget(m_pages, 1);
    connect(m_expandButton, &QToolButton::toggled, this, [this](bool on) { SetRightPanelExpanded(on); });
    // Connected after both tabs are in, so the change to the first tab during construction does
    // not run it. The visibility test keeps the focus out of the editor while the panel is
    // collapsed.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        UpdatePageMenus();
        if (index == 0 && m_sqlEditor->isVisible()) m_sqlEditor->setFocus();
    });
    return m_rightPanel;
}

void TTableWindow::BuildStatusBar() {
    // A width of 0 marks the panel that stretches: index 2, the message. Panel 0 holds the state
    // letter and panel 1 the record count.
    static const int kWidths[] = {24, 50, 0, 50};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        if (kWidths[i] > 0) m_panels[i]->setFixedWidth(kWidths[i]);
        statusBar()->addWidget(m_panels[i], kWidths[i] > 0 ? 0 : 1);
    }
    m_panels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_panels[0]->setAlignment(Qt::AlignCenter);
}

void TTableWindow::ConnectMenu() {
    connect(m_menu.NewWindow, &QAction::triggered, this, [this] { RunCommand([this] { NewTableWindow(); }); });
    connect(m_menu.Exit, &QAction::triggered, this, &QWidget::close);
    connect(m_menu.CloseQuery, &QAction::triggered, this, [this] { RunCommand([this] { m_sqlPage->CloseQueryBtnClick(); }); });
    for (QAction* a : {m_menu.NewWindow, m_menu.Exit}) a->setEnabled(true);
    connect(m_grid, &TDBGridP::StateChanged, this, [this] { UpdateStatusPanels(); });
    connect(m_grid, &TDBGridP::RecordDeleted, this, [this] { UpdateStatusPanels(); });
    m_grid->OnDblClick = [this] { RunCommand([this] { m_memoCommands->ShowCurrentMemo(); }); };
    // "&Post": the editor's text, then the record (errors are shown, the values stay).
    connect(m_menu.Post, &QAction::triggered, this, [this] {
        if (m_shown && m_shown->Active() && m_shown->State() != TDataSetState::dsBrowse) m_grid->PostEdit();
    });
    connect(m_grid, &TDBGridP::DataChanged, this, [this](TField*) {
        if (m_shown && m_shown->Active() && !m_shown->Filtered() && m_panels[1]->text() == QStringLiteral("??? R"))
            ShowRecordCount();  // a query result's count, once it is known
        m_opener->ShowCurrentCell();
        m_gridCommands->UpdateEditMenu();
    });
    // Has to come before ConnectSearchCommands: both connect to the Editing action and Qt runs
    // slots in the order of connection, so the search handler reads the mode after it was
    // switched.
    ConnectGridCommands();
    ConnectFilterCommands();
    ConnectSearchCommands();
}

// The slots here and in the two methods below capture the raw handler pointer. That holds as long
// as the handler created in the constructor is never replaced while the window lives.
void TTableWindow::ConnectSearchCommands() {
    TSearchCommands* s = m_searchCommands.get();
    connect(m_menu.Search, &QAction::triggered, this, [this, s] { RunCommand([s] { s->IncSearchMnuClick(); }); });
    connect(m_menu.SearchAgain, &QAction::triggered, this, [this, s] { RunCommand([s] { s->SearchAgainMnuClick(); }); });
    // After "&Editing" switched the mode (connected before this): typing searches only while it is off.
    connect(m_menu.Editing, &QAction::triggered, this, [this, s] { s->SetEditing(m_gridCommands->Editing()); });
}

void TTableWindow::ConnectFilterCommands() {
    TFilterCommands* f = m_filterCommands.get();
    // The check mark is set from the handler's real mode after the command, since a click toggles
    // a checkable action even when the command fails.
    connect(m_menu.Filters, &QAction::triggered, this, [this, f] {
        RunCommand([f] { f->FiltersItemClick(); });
        m_menu.Filters->setChecked(f->FiltersMode());
    });
    connect(m_menu.FiltersOff, &QAction::triggered, this, [this, f] { RunCommand([f] { f->FiltersOffItemClick(); }); });
    connect(m_menu.FuInstant, &QAction::triggered, this, [f] { f->FuInstantItemClick(); });
    connect(m_menu.FuSlow, &QAction::triggered, this, [f] { f->fuFieldItemClick(); });
}

void TTableWindow::ConnectGridCommands() {
    TGridCommands* c = m_gridCommands.get();
    m_menu.Editing->setEnabled(true);
    connect(m_menu.Editing, &QAction::triggered, this, [c] { c->EditingMnuClick(); });
    m_menu.MultiSelect->setEnabled(true);
    connect(m_menu.MultiSelect, &QAction::triggered, this, [c] { c->MultiSelectMnuClick(); });
    connect(m_menu.Copy, &QAction::triggered, this, [c] { c->CopyMnuClick(); });
    connect(m_menu.Paste, &QAction::triggered, this, [c] { c->PasteMnuClick(); });
    connect(m_menu.Cut, &QAction::triggered, this, [c] { c->CutMnuClick(); });
    connect(m_menu.Delete, &QAction::triggered, this, [c] { c->DelMnuClick(); });
    connect(m_menu.EditMenu, &QMenu::aboutToShow, this, [c] { c->UpdateEditMenu(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [c] { c->UpdateEditMenu(); });
}

// The search handler gets the mode read back from the grid handler, not the argument, so the two
// cannot disagree.
void TTableWindow::SetEditing(bool on) {
    m_gridCommands->SetEditing(on);
    m_searchCommands->SetEditing(m_gridCommands->Editing());
}

// Nobody has to own the returned window, as it deletes itself on closing. The geometry set here
// replaces the default size from the constructor.
TTableWindow* TTableWindow::NewTableWindow() {
    auto* window = new TTableWindow(m_currentFolder);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect frame = CascadeGeometry(geometry(), screen->availableGeometry());
    window->setGeometry(frame);
    window->show();
    return window;
}

// The qualification is needed: a plain RunCommand would find this member again and recurse without
// end.
void TTableWindow::RunCommand(const std::function<void()>& command) { korvex::RunCommand(command); }

void TTableWindow::OpenTableFile(const QString& path) { m_opener->OpenTableFile(path); }

void TTableWindow::OpenAliasTable(const QString& alias, const QString& table) {
    m_opener->OpenAliasTable(alias, table);
}

void TTableWindow::ShowDataSet(TDataSet* dataSet) { m_opener->ShowDataSet(dataSet); }

// Neither closes the previous dataset nor refreshes menus and panels; that is left to the caller.
void TTableWindow::SetShownDataSet(TDataSet* dataSet) {
    // Filters belong to the dataset shown so far: they go with it.
    if (m_filterCommands) m_filterCommands->SetFiltersMode(false);
    // Set before the grid switches, so that slots the grid triggers meanwhile already read the new
    // dataset.
    m_shown = dataSet;
    m_grid->SetDataSet(dataSet);
}

void TTableWindow::SetStatusText(const QString& text) {
    m_panels[2]->setText(text);
    // setText only schedules a paint, which would wait until a running command returns to the
    // event loop; repaint draws now.
    m_panels[2]->repaint();
}

// There is no range check: panel must be 0 to 3.
QString TTableWindow::StatusText(int panel) const { return m_panels[panel]->text(); }

// The letter is "?" without an open dataset, empty while browsing, "E" while editing and "I" while
// inserting. For a filtered dataset in browse state this counts the records, which can take long
// and processes events, so callers must expect other slots to have run by the time it returns.
void TTableWindow::UpdateStatusPanels() {
    const bool open = m_shown && m_shown->Active();
    QString letter = QStringLiteral("?");
    if (open) {
        switch (m_shown->State()) {
            case TDataSetState::dsBrowse: letter.clear(); break;
            case TDataSetState::dsEdit: letter = QStringLiteral("E"); break;
            case TDataSetState::dsInsert: letter = QStringLiteral("I"); break;
            default: break;
        }
    }
    m_panels[0]->setText(letter);
    if (!open) m_panels[1]->clear();
    else if (!m_shown->Filtered()) ShowRecordCount();
    else if (m_shown->State() == TDataSetState::dsBrowse) m_panels[1]->setText(CountFilteredRecords());
    // (while a filtered record is edited, the count stays as it was: counting would post it)
    m_menu.Post->setEnabled(open && m_shown->State() != TDataSetState::dsBrowse);
    m_searchCommands->UpdateMenu();
    m_gridCommands->UpdateEditMenu();
}

// The count goes up at once when the table has it at hand; else once the first rows are
// painted, so that opening a large table does not wait for its count.
void TTableWindow::ShowRecordCount() {
    // The test is whether a count is known, not its value, so an empty table reads "0 R".
    if (const auto known = m_shown->KnownRecordCount()) {
        m_panels[1]->setText(QString::number(*known) + " R");
        return;
    }
    // A query result read only as far as the grid shows: its count is not known until the
    // user has reached its end.
    if (m_shown->Driver() && m_shown->Driver()->DefersCount()) {
        m_panels[1]->setText(QStringLiteral("??? R"));
        return;
    }
    m_panels[1]->clear();
    // A zero timer fires once control is back in the event loop. With the window as context
    // object, the call is dropped if the window is deleted first.
    QTimer::singleShot(0, this, [this] {
        // By now another dataset may be shown, or this one closed or filtered, so the conditions
        // are tested again.
        if (!m_shown || !m_shown->Active() || m_shown->Filtered()) return;
        try {
            m_panels[1]->setText(QString::number(m_shown->RecordCount()) + " R");
        } catch (const std::exception&) {
            // The panel stays empty; the next read reports the error.
        }
    });
}

// Needs an open m_shown. EAbort from Tick travels through the counting loop and ends in the catch
// below, so stopping yields a text and never an exception. The command's destructor has restored
// the message panel by the time the caller writes the count.
QString TTableWindow::CountFilteredRecords() {
    if (m_busy > 0) return QStringLiteral("??? R");  // already counting (or busy otherwise)
    TLongCommand command(*this);
    try {
        const int64_t count = CountAcceptedRecords(*m_shown, [&command](int64_t counted) {
            command.Tick(QStringLiteral("Counting records... %1 (Esc stops)").arg(counted));
        });
        return QString::number(count) + " R";
    } catch (...) {
        return QStringLiteral("??? R");  // stopped, or the filter failed
    }
}

// Two conditions are at work: the Commands menu follows the dataset shown, while closing follows
// the window's own table. With a query result over a closed table, Commands is enabled and
// CloseTable is not.
void TTableWindow::UpdateTableMenus() {
    const bool open = m_table->Active();
    m_menu.Commands->menuAction()->setEnabled(m_shown && m_shown->Active());
    m_menu.CloseTable->setEnabled(open);
    m_tableCommands->UpdateMenu();
    m_columnCommands->UpdateMenu();
    m_memoCommands->RebuildMemoList();
    m_structureCommands->UpdateMenu();
    m_searchCommands->UpdateMenu();
}

void TTableWindow::ApplyWindowFont(const QFont& font) {
    m_grid->ApplyFont(font);
    m_sqlEditor->setFont(font);
    m_structureEditor->setFont(font);
}

// --- right panel ---

bool TTableWindow::RightPanelExpanded() const { return m_pages->isVisible(); }

// Can be repeated with the same value: resizeEvent calls it with false to lay out the collapsed
// panel again for the new window width.
void TTableWindow::SetRightPanelExpanded(bool expanded) {
    // setChecked would emit toggled, which is connected to this very method.
    const QSignalBlocker block(m_expandButton);
    m_expandButton->setChecked(expanded);
    m_expandButton->setArrowType(expanded ? Qt::RightArrow : Qt::LeftArrow);
    m_pages->setVisible(expanded);
    // Handle 1 lies between grid and panel; hiding it leaves nothing to drag while collapsed.
    m_splitter->handle(1)->setVisible(expanded);
    const int total = m_splitter->width();
    if (expanded) {
        // The remembered width, cut so that 48 pixels remain for the grid, but never below the
        // collapsed width. With a total of 720 and 240 remembered the panel gets 240; with 200 it
        // gets 152; with 50 it gets 16.
        const int width = std::min(m_rightPanelWidth, std::max(kCollapsedWidth, total - 48));
        // Collapsing fixed the width, and setSizes respects those limits, so they are lifted
        // before the new sizes are set.
        m_rightPanel->setMinimumWidth(kCollapsedWidth);
        m_rightPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_splitter->setSizes({total - width, width});
        if (m_pages->currentWidget()) m_pages->currentWidget()->setFocus();
    } else {
        m_rightPanel->setFixedWidth(kCollapsedWidth);
        m_splitter->setSizes({total - kCollapsedWidth, kCollapsedWidth});
        m_grid->setFocus();
    }
    UpdatePageMenus();
}

void TTableWindow::UpdatePageMenus() {
    const bool expanded = !m_pages->isHidden();  // (not yet visible while the window is built)
    m_menu.QueryMenu->menuAction()->setVisible(expanded && m_pages->currentIndex() == 0);
    m_menu.StructureMenu->menuAction()->setVisible(expanded && m_pages->currentIndex() == 1);
    m_menu.QueryMenu->menuAction()->setEnabled(false);
    m_menu.StructureMenu->menuAction()->setEnabled(false);
}

// The panel expands first: the slot for the page change focuses the SQL editor only when it is
// visible.
void TTableWindow::ShowSqlPage() {
    SetRightPanelExpanded(true);
    m_pages->setCurrentIndex(0);
}

void TTableWindow::ShowStructurePage() {
    SetRightPanelExpanded(true);
    m_pages->setCurrentIndex(1);
}

// --- busy ---

TTableWindow::TBusyGuard::TBusyGuard(TTableWindow& window) : m_window(window) {
    // A counter and not a flag, so that guards can nest: the window stays busy until the outermost
    // one ends.
    ++m_window.m_busy;
    // A request left over from an earlier command must not stop this one at its first Tick.
    m_window.m_abort = false;
}

TTableWindow::TBusyGuard::~TBusyGuard() { --m_window.m_busy; }

// The message and the focused widget are saved in the initializer list, before the body disables
// the controls and the focus is lost.
TTableWindow::TLongCommand::TLongCommand(TTableWindow& window)
    : m_window(window), m_busy(window), m_message(window.StatusText(2)), m_focus(window.focusWidget()) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Escape reaches the window; its own controls wait meanwhile.
    m_window.centralWidget()->setEnabled(false);
    m_window.menuBar()->setEnabled(false);
}

// Runs after EAbort as well, so a stopped command also gives the window back. The controls are
// enabled before the focus returns, because a disabled widget cannot take it. m_busy is released
// after this body, so the window counts as busy until everything is restored.
TTableWindow::TLongCommand::~TLongCommand() {
    m_window.centralWidget()->setEnabled(true);
    m_window.menuBar()->setEnabled(true);
    if (m_focus) m_focus->setFocus();  // disabling took it away
    m_window.SetStatusText(m_message);
    QApplication::restoreOverrideCursor();
}

void TTableWindow::TLongCommand::Tick(const QString& progress) {
    m_window.SetStatusText(progress);
    // Delivers the pending Escape or close request, which sets m_abort while the window is busy.
    // Timers and other slots run here too, so a caller must have its data in a consistent state at
    // each Tick.
    QCoreApplication::processEvents();
    // Tested after the events, so a key pressed since the last Tick takes effect in this one. The
    // caller's loop is left by the exception.
    if (m_window.m_abort) throw EAbort();
}

}  // namespace korvex
