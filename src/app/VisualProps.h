// TVisualProps: a table window's visual properties: which fields are hidden, the order and
// widths of the grid's columns and the window's size, kept in ".vis" texts beside the tables
// (lines "Source=", "Cols=", "Hid=", "Dims=" joined by CR LF); and the window's font.
#pragma once

#include <QString>

class QFont;

namespace korvex {

class TDBGridP;
class TTableWindow;

class TVisualProps {
public:
    explicit TVisualProps(TTableWindow& window);

    // The remembered text of the table (loaded at open); applied again when it is shown.
    QString TableText() const { return m_tableText; }
    void SetTableText(const QString& text) { m_tableText = text; }
    // The same for the query: a text loaded while a query result shows is applied again to
    // each result shown later.
    QString QueryText() const { return m_queryText; }
    void SetQueryText(const QString& text) { m_queryText = text; }

    void ApplyVisualProps(const QString& text);
    QString VisualPropsText() const;
    // Program folder + alias + "_" + the table's file name with extension ".vis".
    QString VisFileNameFor(const QString& alias, const QString& table) const;

    void LoadVisClick();
    void StoreVisClick();
    void Font1Click();

private:
    void ApplyDims(const QString& value);
    QString ProposedVisName() const;

    TTableWindow& m_window;
    QString m_tableText;
    QString m_queryText;
};

// The byte 0x80 that separates a layout from its hide list, as the default code page reads it.
QString HideListMark();
// "NAME:width;CITY:width" for the columns that show a field, in column order.
QString GridLayoutText(TDBGridP& grid);
// "NAME;CITY" likewise.
QString GridLayoutNames(TDBGridP& grid);
// Applies a layout (either form, optionally followed by the mark and a hide list).
void ApplyGridLayout(TDBGridP& grid, const QString& text);

}  // namespace korvex
