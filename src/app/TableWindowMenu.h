// The main menu of a table window: every item with its caption and shortcut, reachable by
// name. Items whose commands are not available yet stay present and disabled.
#pragma once

class QAction;
class QMainWindow;
class QMenu;

namespace korvex {

struct TTableWindowMenu {
    // "&File"
    QMenu* FileMenu = nullptr;
    QAction* Open1 = nullptr;
    QAction* SelectByAlias = nullptr;
    QMenu* Favourites = nullptr;
    QAction* EditFavs = nullptr;
    QAction* BrowseFolder = nullptr;
    QAction* CloseTable = nullptr;
    QAction* ReOpen = nullptr;
    QAction* NewWindow = nullptr;
    QAction* Import = nullptr;
    QAction* Export = nullptr;
    QAction* PlfImport = nullptr;
    QAction* PlfExport = nullptr;
    QAction* PlfManager = nullptr;
    QAction* Exit = nullptr;
    // "&Edit"
    QMenu* EditMenu = nullptr;
    QAction* Copy = nullptr;
    QAction* Paste = nullptr;
    QAction* Cut = nullptr;
    QAction* Delete = nullptr;
    // "&Commands"
    QMenu* Commands = nullptr;
    QAction* PackTable = nullptr;
    QAction* AutoSize = nullptr;
    QAction* Post = nullptr;
    QAction* ViewMemo = nullptr;
    QAction* ViewColumn = nullptr;
    QAction* Search = nullptr;
    QAction* SearchAgain = nullptr;
    QAction* CloseQuery = nullptr;
    QAction* Filters = nullptr;
    QAction* FiltersOff = nullptr;
    QAction* FuInstant = nullptr;
    QAction* FuSlow = nullptr;
    QAction* InfoStructure = nullptr;
    QAction* Restructure = nullptr;
    QAction* Reindex = nullptr;
    QAction* Empty = nullptr;
    // "&Query", "&Structure" (copies of the pages' popups) and the hidden "&Restructure"
    QMenu* QueryMenu = nullptr;
    QMenu* StructureMenu = nullptr;
    QMenu* RestructureMenu = nullptr;
    // "&Utilities"
    QAction* UtilNewTable = nullptr;
    QAction* UtilInfoStructure = nullptr;
    QAction* UtilRestructure = nullptr;
    QAction* UtilCopy = nullptr;
    QAction* UtilRename = nullptr;
    QAction* UtilLastSerial = nullptr;
    QAction* UtilSerialOnOff = nullptr;
    QAction* UtilCompare = nullptr;
    QAction* ChangeLog = nullptr;
    QAction* CloseChangeLog = nullptr;
    QAction* SaveChangeLog = nullptr;
    QAction* ApplyChangeLog = nullptr;
    // "&Options"
    QAction* Font = nullptr;
    QAction* Editing = nullptr;
    QAction* MultiSelect = nullptr;
    QAction* LoadVis = nullptr;
    QAction* StoreVis = nullptr;
};

// Builds the menu bar of `window`; every action is owned by the window.
TTableWindowMenu BuildTableWindowMenu(QMainWindow& window);

}  // namespace korvex
