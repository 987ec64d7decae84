#include "app/ColumnCommands.h"

#include <algorithm>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

#include "app/MainHid.h"
#include "app/TableWindow.h"
#include "engine/DataSetGuards.h"
#include "engine/ShownValue.h"
#include "foundation/ui/FloatList.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"

namespace korvex {

std::vector<int> AutoSizeWidths(TDataSet& dataSet, const QStringList& indexFields,
                                const std::function<void(int64_t read)>& tick) {
    const int count = dataSet.FieldCount();
    std::vector<int> widths(static_cast<size_t>(count), 2);
    std::vector<int> labels(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        const bool indexed = indexFields.contains(QString::fromStdString(field.FieldName()), Qt::CaseInsensitive);
        labels[static_cast<size_t>(i)] = static_cast<int>(field.DisplayLabel().size()) + (indexed ? 2 : 0);
    }
    dataSet.First();
    for (int64_t read = 0; read < kAutoSizeRecords && !dataSet.Eof(); ++read) {
        for (int i = 0; i < count; ++i) {
            const TField& field = dataSet.Fields(i);
            if (field.IsBlob()) continue;
            const int length = static_cast<int>(ShownValueText(field.Def(), field.Value()).size());
            widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], length);
        }
        dataSet.Next();
        tick(read + 1);
    }
    for (int i = 0; i < count; ++i) {
        int& width = widths[static_cast<size_t>(i)];
        const int label = labels[static_cast<size_t>(i)];
        if (dataSet.Fields(i).IsBlob()) width = dataSet.Fields(i).DisplayWidth();
        // A label at most three characters longer than the values wins; a longer one is cut.
        else if (width < label && width + 3 >= label) width = label;
    }
    return widths;
}

TColumnCommands::TColumnCommands(TTableWindow& window) : m_window(window) {
    const TTableWindowMenu& m = window.Menu();
    QObject::connect(m.AutoSize, &QAction::triggered, &window,
                     [this] { m_window.RunCommand([this] { AutoSizeMnuClick(); }); });
    QObject::connect(m.ViewColumn, &QAction::triggered, &window,
                     [this] { m_window.RunCommand([this] { Viewcolumn1Click(); }); });
}

void TColumnCommands::UpdateMenu() {
    const TDataSet* shown = m_window.ShownDataSet();
    const bool open = shown && shown->Active();
    m_window.Menu().AutoSize->setEnabled(open);
    m_window.Menu().ViewColumn->setEnabled(open);
}

void TColumnCommands::AutoSizeMnuClick() {
    TDataSet* ds = m_window.ShownDataSet();
    if (!ds || !ds->Active() || !m_window.ResolvePendingEdit()) return;
    TDBGridP& grid = *m_window.Grid();
    std::vector<int> widths;
    {
        TTableWindow::TLongCommand command(m_window);
        const TDisableControlsGuard quiet(*ds);
        const TBookmarkGuard position(*ds);  // back before the controls hear of it
        const QString progress = QStringLiteral("Autosize... %1 (Esc stops)");
        widths = AutoSizeWidths(*ds, grid.IndexField, [&](int64_t read) { command.Tick(progress.arg(read)); });
    }
    for (int i = 0; i < ds->FieldCount(); ++i) ds->Fields(i).SetDisplayWidth(widths[static_cast<size_t>(i)]);
    // Generated columns follow their fields' widths again; customised ones keep their own.
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        TColumn& column = grid.Columns()[i];
        if (dynamic_cast<TPassthroughColumn*>(&column)) column.SetAssigned(cvWidth, false);
    }
    grid.ColumnChanged(nullptr);
}

void TColumnCommands::Viewcolumn1Click() {
    TDBGridP& grid = *m_window.Grid();
    if (grid.Columns().Count() == 0) {
        WarningBox(QStringLiteral("No columns..."));
        return;
    }
    TFloatList list(&m_window);
    if (const TmainHid* hid = TmainHid::Instance()) list.List()->setFont(hid->SharedFont());
    list.ClickToChoose = true;
    int textWidth = 0;
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        const QString name = grid.Columns()[i].FieldName();
        list.List()->addItem(name.isEmpty() ? QStringLiteral("TColumn") : name);
        textWidth = std::max(textWidth, list.List()->fontMetrics().horizontalAdvance(list.List()->item(i)->text()));
    }
    list.List()->setCurrentRow(std::max(0, grid.CurrentColumnIndex()));  // Enter alone stays here
    const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const int frame = 2 * list.List()->frameWidth();
    const int height = std::min(list.List()->count() * list.List()->sizeHintForRow(0) + frame, area.height() - 64);
    const int width = std::max(120, textWidth + frame + 24);
    QRect place(0, 0, width, height);
    place.moveCenter(m_window.geometry().center());
    place.moveRight(std::min(place.right(), area.right()));
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveBottom(std::min(place.bottom(), area.bottom() - 32));
    place.moveTop(std::max(place.top(), area.top()));
    list.setGeometry(place);
    const int chosen = list.Pick(true);
    grid.SelectFieldColumn(grid.Columns()[chosen].Field());
}

}  // namespace korvex
