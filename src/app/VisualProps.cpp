/*
 * Turns the look of a table window into "Key=value" lines and applies such lines back to the grid
 * and the window. Applying runs in a fixed order: field visibility first, then column order and
 * widths, then the window's size. The grid layout functions also work on their own, on a bare
 * layout value that may carry its hide list behind a mark. Field names pass through the code page
 * of the grid's model in both directions. The menu handlers connected in the constructor run
 * through the window's RunCommand and move the text between files and the window.
 */
#include "app/VisualProps.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "app/AppFiles.h"
#include "app/MainHid.h"
#include "app/TableWindow.h"
#include "engine/DataSet.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"

namespace korvex {

namespace {

const char* const kVisFilter = "VIS files (*.vis *.VIS);;All files (*)";
const char* const kVisTitle = "Select a VISual info for this table";

// The first line whose key matches wins, whatever its case. Only the first "=" splits, so
// "Source=a=b" yields "a=b". A missing key and an empty value look alike to the callers.
QString ValueOf(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return QString();
}

TField* FindField(TDataSet& ds, const QString& name, int codePage) {
    return ds.FindField(QStringToTable(name.trimmed(), codePage));
}

void HideFields(TDataSet& ds, const QString& list, int codePage) {
    // Names the data set does not know are skipped, so a text saved before a field was removed
    // still applies. Fields not in the list keep their visibility.
    for (const QString& name : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (TField* f = FindField(ds, name, codePage)) f->SetVisible(false);
}

}  // namespace

QString HideListMark() { return TableToQString(std::string(1, '\x80'), 0); }

QString GridLayoutText(TDBGridP& grid) {
    QStringList items;
    // A column without a field has no name to store and is left out. NAME at 120 and CITY at 80
    // give "NAME:120;CITY:80".
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (const TField* f = grid.Columns()[i].Field())
            items << QString("%1:%2").arg(TableToQString(f->FieldName(), grid.Model().CodePage()))
                         .arg(grid.Columns()[i].Width());
    return items.join(QLatin1Char(';'));
}

QString GridLayoutNames(TDBGridP& grid) {
    QStringList items;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (const TField* f = grid.Columns()[i].Field())
            items << TableToQString(f->FieldName(), grid.Model().CodePage());
    return items.join(QLatin1Char(';'));
}

void ApplyGridLayout(TDBGridP& grid, const QString& textIn) {
    TDataSet* ds = grid.DataSet();
    if (!ds || !ds->Active()) return;
    QString text = textIn;
    const int mark = text.indexOf(HideListMark());
    // The hide list is cut off before the items are split; otherwise the last item would carry the
    // mark in its width, which would then not parse. "NAME:120", the mark and "CITY" hide CITY and
    // leave "NAME:120".
    if (mark >= 0) {
        HideFields(*ds, text.mid(mark + 1), grid.Model().CodePage());
        text = text.left(mark);
        grid.RequestLayout();
    }
    // Nothing returns between this and UnlockLayout; an early return added in between must unlock
    // first.
    grid.LockLayout();
    // Counts columns found, not items read, so an unknown name leaves no gap. With columns ID,
    // NAME, CITY the text "CITY:80;NAME:60" moves CITY from 2 to 0, then NAME to 1.
    int position = 0;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = item.indexOf(QLatin1Char(':'));
        const QString name = (colon < 0 ? item : item.left(colon)).trimmed();
        TDBGridColumns& columns = grid.Columns();
        for (int i = 0; i < columns.Count(); ++i) {
            if (columns[i].FieldName().compare(name, Qt::CaseInsensitive) != 0) continue;
            bool ok = false;
            const int width = colon < 0 ? 0 : item.mid(colon + 1).trimmed().toInt(&ok);
            // A bare name or an unreadable number leaves ok false and the width as it was. The
            // width is set before the move because afterwards index i may mean another column.
            if (ok) columns[i].SetWidth(width);
            // The position can pass the last index only when the text repeats a name: "A;B;A" on
            // two columns reaches 2 and is held at 1.
            columns.Move(i, std::min(position, columns.Count() - 1));
            ++position;
            break;
        }
    }
    grid.UnlockLayout();
}

// The window's menu must be built before this runs. The connections have the window as their
// context and capture this, so the object has to live as long as the window can emit these
// signals.
TVisualProps::TVisualProps(TTableWindow& window) : m_window(window) {
    const TTableWindowMenu& m = window.Menu();
    QObject::connect(m.LoadVis, &QAction::triggered, &window, [this] { m_window.RunCommand([this] { LoadVisClick(); }); });
    QObject::connect(m.StoreVis, &QAction::triggered, &window, [this] { m_window.RunCommand([this] { StoreVisClick(); }); });
    QObject::connect(m.Font, &QAction::triggered, &window, [this] { m_window.RunCommand([this] { Font1Click(); }); });
    for (QAction* a : {m.LoadVis, m.StoreVis, m.Font}) a->setEnabled(true);
}

void TVisualProps::ApplyVisualProps(const QString& text) {
    TDataSet* ds = m_window.ShownDataSet();
    if (!ds || !ds->Active()) return;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    // Showing everything first makes the result independent of what was hidden before; a text
    // without a "Hid" line shows all fields.
    for (int i = 0; i < ds->FieldCount(); ++i) ds->Fields(i).SetVisible(true);
    HideFields(*ds, ValueOf(lines, "Hid"), m_window.Grid()->Model().CodePage());
    m_window.Grid()->RequestLayout();
    ApplyGridLayout(*m_window.Grid(), ValueOf(lines, "Cols"));
    ApplyDims(ValueOf(lines, "Dims"));
}

void TVisualProps::ApplyDims(const QString& value) {
    const int x = value.indexOf(QLatin1Char('x'));
    if (x < 0) return;
    bool okW = false, okH = false;
    const int width = value.left(x).trimmed().toInt(&okW);
    const int height = value.mid(x + 1).trimmed().toInt(&okH);
    // Both numbers must parse, as in "800x600", or the window is left alone.
    if (!okW || !okH) return;
    const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect s = screen->geometry();
    QPoint pos = m_window.pos();
    // Moves the window back rather than shrinking it, keeping 32 pixels free at the bottom. On a
    // 1920x1080 screen an 800x600 window at (1500, 700) goes to (1120, 448). One larger than the
    // screen starts at 0.
    if (pos.x() + width > s.width()) pos.setX(std::max(0, s.width() - width));
    if (pos.y() + height > s.height() - 32) pos.setY(std::max(0, s.height() - height - 32));
    m_window.move(pos);
    m_window.resize(width, height);
}

QString TVisualProps::VisualPropsText() const {
    QStringList lines;
    TDataSet* ds = m_window.ShownDataSet();
    // Comparing addresses tells the window's own table from a query result. The lines of a query
    // are joined with the mark so that the SQL stays on one line of the text.
    if (ds == &m_window.Table()) lines << "Source=Table:" + m_window.FullPath();
    else if (ds) lines << "Source=Query:" + m_window.SqlEditor()->toPlainText().split(QLatin1Char('\n')).join(HideListMark());
    lines << "Cols=" + GridLayoutText(*m_window.Grid());
    if (ds && ds->Active()) {
        QStringList hidden;
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (!ds->Fields(i).Visible())
                hidden << TableToQString(ds->Fields(i).FieldName(), m_window.Grid()->Model().CodePage());
        if (!hidden.isEmpty()) lines << "Hid=" + hidden.join(QLatin1Char(';'));
    }
    lines << QString("Dims=%1x%2").arg(m_window.width()).arg(m_window.height());
    return lines.join(QStringLiteral("\r\n"));
}

QString TVisualProps::VisFileNameFor(const QString& alias, const QString& table) const {
    const QString folder = TmainHid::Instance() ? TmainHid::Instance()->ProgramFolder() : QString(".");
    // Only the last extension is dropped: alias "DATA" and table "cust.old.db" give
    // "DATA_cust.old.vis".
    return WithSeparator(folder) + alias + "_" + QFileInfo(table).completeBaseName() + ".vis";
}

QString TVisualProps::ProposedVisName() const {
    const TTable& table = m_window.Table();
    // A query result has no table file to name the text after, so the dialogs open without a
    // proposal.
    if (m_window.ShownDataSet() != &table) return QString();
    const QString name = QFileInfo(QString::fromStdString(table.TableName())).completeBaseName() + ".vis";
    return WithSeparator(m_window.CurrentFolder()) + name;
}

void TVisualProps::LoadVisClick() {
    const QString path = QFileDialog::getOpenFileName(&m_window, kVisTitle, ProposedVisName(), kVisFilter);
    if (path.isEmpty()) return;
    const QString text = ReadFileText(path);
    // Only a query's text is remembered here. For a table the file is applied once and m_tableText
    // keeps its earlier value.
    if (m_window.ShownDataSet() && m_window.ShownDataSet() != &m_window.Table()) m_queryText = text;
    ApplyVisualProps(text);
}

void TVisualProps::StoreVisClick() {
    const QString path = QFileDialog::getSaveFileName(&m_window, kVisTitle, ProposedVisName(), kVisFilter);
    if (path.isEmpty()) return;
    WriteFileText(path, VisualPropsText());
}

void TVisualProps::Font1Click() {
    const QFont before = m_window.Grid()->font();
    QFontDialog dialog(before, &m_window);
    // The button box looked up below is a child widget of Qt's own dialog; a native dialog would
    // offer none to add the Apply button to.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    bool applied = false;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
        QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
            m_window.ApplyWindowFont(dialog.currentFont());
            applied = true;
        });
    }
    if (dialog.exec() != QDialog::Accepted) {
        // Apply has already changed the window, so cancelling must put the old font back. The
        // shared font is set only after the dialog is accepted.
        if (applied) m_window.ApplyWindowFont(before);
        return;
    }
    m_window.ApplyWindowFont(dialog.selectedFont());
    if (TmainHid* hid = TmainHid::Instance()) hid->SetSharedFont(dialog.selectedFont());
}

}  // namespace korvex
