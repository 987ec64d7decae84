/*
 * Builds the menu bar of a window and hands back a struct of plain pointers, so that other code
 * can reach each command by field name and connect to it. One helper per top-level menu adds its
 * items and fills its share of the struct, and the order of the helper calls is the order of the
 * menus on the bar. Actions come out of Item disabled, so code that connects a handler must also
 * enable the action. Qt parents own all the objects, so the pointers are borrowed and must not be
 * used after the window is destroyed.
 */
#include "app/TableWindowMenu.h"

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace korvex {

namespace {

// An item; those of commands not available yet are disabled until their handler connects.
QAction* Item(QMenu* menu, const char* caption, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    // The default key is an empty sequence, which leaves the action without a shortcut. While an
    // action is disabled its shortcut does not fire either.
    action->setShortcut(key);
    action->setEnabled(false);
    return action;
}

// A single key such as Qt::Key_F4 converts implicitly to QKeyCombination, so this takes both plain
// keys and keys joined with modifiers.
QKeySequence Key(QKeyCombination combination) { return QKeySequence(combination); }

void BuildFileMenu(QMenuBar* bar, TTableWindowMenu& m) {
    QMenu* file = m.FileMenu = bar->addMenu(QStringLiteral("&File"));
    m.Open1 = Item(file, "&Open table", Key(Qt::CTRL | Qt::Key_O));
    m.SelectByAlias = Item(file, "Select by &Alias", Key(Qt::CTRL | Qt::ALT | Qt::Key_O));
    m.Favourites = file->addMenu(QStringLiteral("&Favourites"));
    // With Qt's default of collapsing separators, one that leads a menu is not drawn; it appears
    // once something is inserted above it.
    m.Favourites->addSeparator();
    m.EditFavs = Item(m.Favourites, "&Edit favourites...", Key(Qt::ALT | Qt::Key_F7));
    m.BrowseFolder = Item(m.Favourites, "&Browse for folder", Key(Qt::Key_F4));
    file->addSeparator();
    m.CloseTable = Item(file, "&Close table", Key(Qt::CTRL | Qt::Key_W));
    m.ReOpen = Item(file, "&ReOpen closed file", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Enabling this action is not enough to bring it into the menu; it has to be made visible too.
    m.ReOpen->setVisible(false);
    m.NewWindow = Item(file, "&New window", Key(Qt::CTRL | Qt::Key_N));
    file->addSeparator();
    m.Import = Item(file, "&Import...", Key(Qt::CTRL | Qt::Key_F3));
    m.Export = Item(file, "&Export...", Key(Qt::CTRL | Qt::Key_F2));
    QMenu* plf = file->addMenu(QStringLiteral("&PLF"));
    m.PlfImport = Item(plf, "&Import");
    m.PlfExport = Item(plf, "&Export", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    m.PlfManager = Item(plf, "&Manager");
    file->addSeparator();
    m.Exit = Item(file, "E&xit", Key(Qt::ALT | Qt::Key_X));
}

void BuildEditMenu(QMenuBar* bar, TTableWindowMenu& m) {
    QMenu* edit = m.EditMenu = bar->addMenu(QStringLiteral("&Edit"));
    m.Copy = Item(edit, "&Copy");
    m.Paste = Item(edit, "&Paste");
    m.Cut = Item(edit, "Cu&t");
    m.Delete = Item(edit, "&Delete");
}

void BuildCommandsMenu(QMainWindow& window, QMenuBar* bar, TTableWindowMenu& m) {
    QMenu* c = m.Commands = bar->addMenu(QStringLiteral("&Commands"));
    m.PackTable = Item(c, "&Pack table");
    m.AutoSize = Item(c, "&Autosize columns", Key(Qt::ALT | Qt::Key_A));
    m.Post = Item(c, "&Post", Key(Qt::CTRL | Qt::Key_Return));
    c->addSeparator();
    m.ViewMemo = Item(c, "View &Memo", Key(Qt::ALT | Qt::Key_M));
    m.ViewColumn = Item(c, "View column", Key(Qt::Key_F12));
    m.Search = Item(c, "&Search", Key(Qt::Key_F7));
    m.SearchAgain = Item(c, "Search a&gain", Key(Qt::SHIFT | Qt::Key_F7));
    c->addSeparator();
    m.CloseQuery = Item(c, "Close &Query", Key(Qt::ALT | Qt::Key_C));
    c->addSeparator();
    m.Filters = Item(c, "&Filters...", Key(Qt::Key_F6));
    // Qt flips the check mark before it emits triggered, so a handler that reads isChecked() sees
    // the new state.
    m.Filters->setCheckable(true);
    m.FiltersOff = Item(c, "Filters Off", Key(Qt::SHIFT | Qt::Key_F6));
    QMenu* update = c->addMenu(QStringLiteral("Filter &update"));
    // The group is exclusive by default: checking "Slow" unchecks "Instant". Neither is checked
    // here, so the initial choice has to be set by whoever uses the pair.
    auto* group = new QActionGroup(&window);
    m.FuInstant = Item(update, "&Instant");
    m.FuSlow = Item(update, "&Slow");
    for (QAction* a : {m.FuInstant, m.FuSlow}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    c->addSeparator();
    m.InfoStructure = Item(c, "&Info structure", Key(Qt::SHIFT | Qt::Key_F8));
    m.Restructure = Item(c, "&Restructure", Key(Qt::Key_F8));
    m.Reindex = Item(c, "&Reindex");
    m.Empty = Item(c, "&Empty !");
}

void BuildUtilitiesMenu(QMenuBar* bar, TTableWindowMenu& m) {
    QMenu* u = bar->addMenu(QStringLiteral("&Utilities"));
    // Items here that share a caption with the Commands menu are separate actions. Enabling
    // Restructure, for example, leaves UtilRestructure disabled.
    m.UtilNewTable = Item(u, "&New table...");
    m.UtilInfoStructure = Item(u, "&Info structure...");
    m.UtilRestructure = Item(u, "&Restructure...");
    m.UtilCopy = Item(u, "&Copy...");
    m.UtilRename = Item(u, "&Rename...");
    m.UtilLastSerial = Item(u, "Last Serial...");
    m.UtilSerialOnOff = Item(u, "Serial On/Off...");
    m.UtilCompare = Item(u, "C&ompare...");
    u->addSeparator();
    m.ChangeLog = Item(u, "Change &Log", Key(Qt::Key_F11));
    m.CloseChangeLog = Item(u, "Clo&se Change Log", Key(Qt::ALT | Qt::Key_F11));
    m.SaveChangeLog = Item(u, "Sa&ve change log", Key(Qt::SHIFT | Qt::Key_F11));
    m.ApplyChangeLog = Item(u, "&ApplyChangeLog", Key(Qt::CTRL | Qt::Key_F11));
}

void BuildOptionsMenu(QMenuBar* bar, TTableWindowMenu& m) {
    QMenu* o = bar->addMenu(QStringLiteral("&Options"));
    m.Font = Item(o, "&Font", Key(Qt::CTRL | Qt::ALT | Qt::Key_F));
    m.Editing = Item(o, "&Editing", Key(Qt::Key_F9));
    m.Editing->setCheckable(true);
    // Alt+M belongs to "View &Memo".
    m.MultiSelect = Item(o, "&Multi Select");
    m.MultiSelect->setCheckable(true);
    QMenu* vis = o->addMenu(QStringLiteral("&Visual props"));
    m.LoadVis = Item(vis, "&Load...", Key(Qt::CTRL | Qt::Key_F9));
    m.StoreVis = Item(vis, "&Store...", Key(Qt::SHIFT | Qt::Key_F9));
}

// The menu keeps its place on the bar but takes no room there. Both flags sit on menuAction(), the
// action that stands for the menu in the bar, so showing the menu later means setting both back
// through that same action.
QMenu* HiddenMenu(QMenuBar* bar, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
    menu->menuAction()->setVisible(false);
    menu->menuAction()->setEnabled(false);
    return menu;
}

}  // namespace

// QMainWindow::menuBar() creates the bar if the window has none. Call this once per window, since
// a second call would append another set of menus to the same bar.
TTableWindowMenu BuildTableWindowMenu(QMainWindow& window) {
    TTableWindowMenu m;
    QMenuBar* bar = window.menuBar();
    BuildFileMenu(bar, m);
    BuildEditMenu(bar, m);
    BuildCommandsMenu(window, bar, m);
    m.QueryMenu = HiddenMenu(bar, "&Query");
    m.StructureMenu = HiddenMenu(bar, "&Structure");
    m.RestructureMenu = HiddenMenu(bar, "&Restructure");
    // The pointers Item returns are dropped here, so these five are reachable only through
    // RestructureMenu->actions(), in this order: "&Apply" is at index 0 and "Move &Down" at index
    // 4.
    for (const char* caption : {"&Apply", "&New table", "&Close", "Move &Up", "Move &Down"})
        Item(m.RestructureMenu, caption);
    BuildUtilitiesMenu(bar, m);
    BuildOptionsMenu(bar, m);
    return m;
}

}  // namespace korvex
