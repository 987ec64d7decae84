#include "app/MemoCommands.h"

#include <algorithm>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>

#include "app/FloatMemo.h"
#include "app/MainHid.h"
#include "app/TableWindow.h"
#include "engine/DataSet.h"
#include "foundation/ui/FloatList.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/TableText.h"

namespace korvex {

TMemoCommands::TMemoCommands(TTableWindow& window) : m_window(window) {
    QObject::connect(window.Menu().ViewMemo, &QAction::triggered, &window,
                     [this] { m_window.RunCommand([this] { MemoMnuClick(); }); });
}

TMemoCommands::~TMemoCommands() { CloseAll(); }

bool TMemoCommands::IsMemoField(const TField& field) const {
    return field.DataType() == TFieldType::ftMemo || field.DataType() == TFieldType::ftFmtMemo;
}

void TMemoCommands::RebuildMemoList() {
    m_memoFields.clear();
    const TDataSet* ds = m_window.ShownDataSet();
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (IsMemoField(ds->Fields(i))) m_memoFields.push_back(ds->Fields(i).FieldName());
    } else {
        CloseAll();
    }
    m_window.Menu().ViewMemo->setEnabled(!m_memoFields.empty());
}

std::vector<TFloatMemo*> TMemoCommands::Windows() const {
    std::vector<TFloatMemo*> windows;
    for (const auto& memo : m_windows)
        if (memo) windows.push_back(memo);
    return windows;
}

void TMemoCommands::CloseAll() {
    for (TFloatMemo* memo : Windows()) memo->Detach();
    m_windows.clear();
    m_lastPlaced.clear();
}

void TMemoCommands::MemoMnuClick() {
    if (m_memoFields.empty()) return;
    TFloatList list(&m_window);
    if (const TmainHid* hid = TmainHid::Instance()) list.List()->setFont(hid->SharedFont());
    list.ClickToChoose = true;
    const int codePage = m_window.Grid()->Model().CodePage();
    for (const std::string& name : m_memoFields) list.List()->addItem(TableToQString(name, codePage));
    list.List()->setCurrentRow(0);  // Enter alone takes the first
    const int rows = static_cast<int>(m_memoFields.size());
    const int height = rows * list.List()->sizeHintForRow(0) + 2 * list.List()->frameWidth();
    list.setGeometry(QRect(m_window.centralWidget()->mapToGlobal(QPoint(48, 24)), QSize(160, height)));
    const int chosen = list.Pick();
    if (chosen >= 0) ShowMemoWindow(m_memoFields[static_cast<size_t>(chosen)]);
}

bool TMemoCommands::ShowCurrentMemo() {
    const TField* field = m_window.Grid()->CurrentField();
    const TDataSet* ds = m_window.ShownDataSet();
    if (!field || !ds || !ds->Active() || !IsMemoField(*field)) return false;
    ShowMemoWindow(field->FieldName());
    return true;
}

TFloatMemo* TMemoCommands::ShowMemoWindow(const std::string& fieldName) {
    TFloatMemo* memo = nullptr;
    for (TFloatMemo* open : Windows())
        if (open->FieldName() == fieldName) memo = open;
    if (!memo) {
        TDataSet* ds = m_window.ShownDataSet();
        if (!ds || !ds->Active() || !ds->FindField(fieldName)) return nullptr;
        memo = new TFloatMemo(&m_window, *ds, fieldName, m_window.Grid()->Model().CodePage());
        if (const TmainHid* hid = TmainHid::Instance()) memo->Editor()->setFont(hid->SharedFont());
        Place(*memo);
        std::erase_if(m_windows, [](const QPointer<TFloatMemo>& w) { return w.isNull(); });
        m_windows.emplace_back(memo);
    }
    memo->show();
    memo->raise();
    memo->activateWindow();
    return memo;
}

// Beside the grid's right edge, below the last placed memo window (or near the window's top);
// else beside that window at the grid's bottom; else where the system puts it. Then on screen.
void TMemoCommands::Place(TFloatMemo& memo) {
    const std::vector<TFloatMemo*> open = Windows();
    const TFloatMemo* reference = m_lastPlaced ? m_lastPlaced.data() : (open.size() > 1 ? open.front() : nullptr);
    const QWidget& grid = *m_window.Grid();
    const QPoint gridBottomRight = grid.mapToGlobal(QPoint(grid.width(), grid.height()));
    const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QSize size = memo.frameGeometry().size();
    const int y = reference ? reference->frameGeometry().bottom() + 1 : m_window.frameGeometry().top() + 16;
    const QRect preferred(QPoint(gridBottomRight.x(), y), size);
    const int besideX = reference ? reference->frameGeometry().right() + 1 : m_window.frameGeometry().left();
    if (area.contains(preferred)) memo.move(preferred.topLeft());
    else if (besideX >= area.left() && besideX + size.width() <= area.right() + 1)
        memo.move(besideX, gridBottomRight.y());
    m_lastPlaced = &memo;
    QRect placed = memo.frameGeometry();
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveTop(std::max(placed.top(), area.top()));
    memo.move(placed.topLeft());
}

}  // namespace korvex
