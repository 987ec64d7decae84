/*
 * Works out what a grid column shows: its own value when the assigned flag is set, else a default
 * taken from the field or the grid. Setters store the value, raise the flag and end in Changed(),
 * which hands the column, or null for the whole layout, to the grid's ColumnChanged. Generated
 * columns override some setters so that, while the link is active, the value goes to the field
 * instead. Fields are bound by name and looked up again on demand, so a column can outlast the
 * closing of its dataset. The collection owns the columns and their order.
 */
#include "grid/Columns.h"

#include <algorithm>

#include <QBitmap>
#include <QFontMetrics>
#include <QImage>

#include "engine/DataSet.h"
#include "grid/DBGridP.h"

namespace korvex {

namespace {

TColumnAlignment FromField(TAlignment a) {
    switch (a) {
        case TAlignment::taRightJustify: return TColumnAlignment::Right;
        case TAlignment::taCenter: return TColumnAlignment::Center;
        case TAlignment::taLeftJustify: break;
    }
    return TColumnAlignment::Left;
}

TAlignment ToField(TColumnAlignment a) {
    switch (a) {
        case TColumnAlignment::Right: return TAlignment::taRightJustify;
        case TColumnAlignment::Center: return TAlignment::taCenter;
        case TColumnAlignment::Left: break;
    }
    return TAlignment::taLeftJustify;
}

}  // namespace

// --- TColumnTitle ---

QString TColumnTitle::Caption() const {
    if (m_column.Assigned(cvTitleCaption)) return m_caption;
    TField* field = m_column.Field();
    TDBGridP* grid = m_column.Grid();
    // Generated titles hand their caption to the grid's SetFieldLabel, so an unassigned caption is
    // asked from the grid. The bare field name serves only while there is no field or no grid.
    if (field && grid) return grid->FieldLabel(*field);
    return m_column.FieldName();
}

void TColumnTitle::SetCaption(const QString& caption) {
    // An unassigned caption is stored even when it equals m_caption: it is the flag that stops the
    // title from following the field.
    if (m_column.Assigned(cvTitleCaption) && caption == m_caption) return;
    m_caption = caption;
    m_column.SetAssigned(cvTitleCaption);
    m_column.Changed();
}

TColumnAlignment TColumnTitle::Alignment() const {
    return m_column.Assigned(cvTitleAlignment) ? m_alignment : TColumnAlignment::Left;
}

void TColumnTitle::SetAlignment(TColumnAlignment alignment) {
    if (m_column.Assigned(cvTitleAlignment) && alignment == m_alignment) return;
    m_alignment = alignment;
    m_column.SetAssigned(cvTitleAlignment);
    m_column.Changed();
}

QColor TColumnTitle::Color() const {
    if (m_column.Assigned(cvTitleColor)) return m_color;
    TDBGridP* grid = m_column.Grid();
    return grid ? grid->FixedColor : QColor();
}

void TColumnTitle::SetColor(const QColor& color) {
    if (m_column.Assigned(cvTitleColor) && color == m_color) return;
    m_color = color;
    m_column.SetAssigned(cvTitleColor);
    m_column.Changed();
}

QFont TColumnTitle::Font() const {
    if (m_column.Assigned(cvTitleFont)) return m_font;
    TDBGridP* grid = m_column.Grid();
    return grid ? grid->TitleFont() : m_column.Font();
}

void TColumnTitle::SetFont(const QFont& font) {
    m_font = font;
    m_column.SetAssigned(cvTitleFont);
    m_column.Changed(true);
}

void TColumnTitle::RestoreDefaults() {
    // Read before the flags are cleared, since a dropped title font is reported for the whole
    // layout, as in SetFont.
    const bool fontWasAssigned = m_column.Assigned(cvTitleFont);
    for (TColumnValue v : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont})
        m_column.SetAssigned(v, false);
    m_caption.clear();
    m_column.Changed(fontWasAssigned);
}

// --- TColumn ---

TColumn::TColumn(TDBGridColumns& owner) : m_owner(owner) { InitTitle(); }

TColumn::~TColumn() = default;

// Although virtual, this version is the one TColumn's constructor reaches, because the derived
// part does not exist yet. A class that overrides it must call InitTitle() again in its own
// constructor.
std::unique_ptr<TColumnTitle> TColumn::CreateTitle() { return std::make_unique<TColumnTitle>(*this); }

TDBGridP* TColumn::Grid() const { return m_owner.Grid(); }

int TColumn::Index() const { return m_owner.IndexOf(this); }

void TColumn::SetFieldName(const QString& name) {
    m_fieldName = name;
    TDBGridP* grid = Grid();
    TField* field = nullptr;
    if (grid && grid->DataSet() && grid->DataSet()->Active() && !name.isEmpty())
        field = grid->DataSet()->FindField(name.toStdString());
    // The field may be null here, with a closed dataset or an unknown name. A plain column then
    // keeps the name and Field() tries again later; a generated one drops the name in its own
    // SetField.
    SetField(field);
    Changed();
}

// Binds lazily: the mutable m_field is filled from the name without calling Changed(). A failed
// lookup is not remembered, so further calls repeat it while the dataset is active.
TField* TColumn::Field() const {
    TDBGridP* grid = Grid();
    if (!m_field && !m_fieldName.isEmpty() && grid && grid->DataSet() && grid->DataSet()->Active())
        m_field = grid->DataSet()->FindField(m_fieldName.toStdString());
    return m_field;
}

void TColumn::SetField(TField* field) {
    if (field == m_field) return;
    m_field = field;
    // The field's own spelling replaces the name asked for. A null field leaves m_fieldName alone,
    // which is what lets Field() bind again.
    if (field) m_fieldName = QString::fromStdString(field->FieldName());
    Changed();
}

QColor TColumn::Color() const {
    if (Assigned(cvColor)) return m_color;
    return Grid() ? Grid()->Color : QColor(Qt::white);
}

void TColumn::SetColor(const QColor& color) {
    if (Assigned(cvColor) && color == m_color) return;
    m_color = color;
    SetAssigned(cvColor);
    Changed();
}

int TColumn::Width() const { return Assigned(cvWidth) ? m_width : DefaultWidth(); }

void TColumn::SetWidth(int width) {
    // A width equal to the default stays unassigned, so the column keeps following its field.
    if (Assigned(cvWidth) || width != DefaultWidth()) {
        m_width = width;
        SetAssigned(cvWidth);
    }
    Changed();
}

// Takes the field's display width in digits plus 4 pixels, widens it to the title when titles are
// shown, then cuts it to the grid's cap. With digits 7 pixels wide, 10 characters give 74; a title
// of 90 raises that to 94; a cap of 80 brings it down to 80. A cap of 0 or less sets no limit.
int TColumn::DefaultWidth() const {
    TDBGridP* grid = Grid();
    if (!grid) return 64;
    TField* field = Field();
    if (!field) return grid->DefaultColumnWidth;
    const QFontMetrics fm(Font());
    int width = fm.horizontalAdvance(QLatin1Char('0')) * field->DisplayWidth() + 4;
    if (grid->Options & dgTitles) {
        const QFontMetrics tm(m_title->Font());
        width = std::max(width, tm.horizontalAdvance(m_title->Caption()) + 4);
    }
    const int cap = grid->MaxColumnWidth();
    return cap > 0 ? std::min(width, cap) : width;
}

QFont TColumn::Font() const {
    if (Assigned(cvFont)) return m_font;
    return Grid() ? Grid()->font() : m_font;
}

void TColumn::SetFont(const QFont& font) {
    m_font = font;
    SetAssigned(cvFont);
    Changed();
}

TColumnAlignment TColumn::Alignment() const {
    if (Assigned(cvAlignment)) return m_alignment;
    TField* field = Field();
    return field ? FromField(field->Alignment()) : TColumnAlignment::Left;
}

void TColumn::SetAlignment(TColumnAlignment alignment) {
    if (Assigned(cvAlignment) && alignment == m_alignment) return;
    m_alignment = alignment;
    SetAssigned(cvAlignment);
    Changed();
}

// The column's own flag decides first, so an assigned false wins even on a read-only grid. After
// the grid's flag, CalcEdit makes a column editable that has no field or a read-only one.
bool TColumn::ReadOnly() const {
    if (Assigned(cvReadOnly)) return m_readOnly;
    TDBGridP* grid = Grid();
    if (grid && grid->ReadOnly) return true;
    TField* field = Field();
    return !CalcEdit && (!field || field->ReadOnly());
}

void TColumn::SetReadOnly(bool readOnly) {
    if (Assigned(cvReadOnly) && readOnly == m_readOnly) return;
    m_readOnly = readOnly;
    SetAssigned(cvReadOnly);
    Changed();
}

void TColumn::SetButtonStyle(TColumnButtonStyle style) {
    if (style == m_buttonStyle) return;
    m_buttonStyle = style;
    Changed();
}

void TColumn::SetGlyph(const QPixmap& glyph) {
    m_glyph = glyph;
    if (!glyph.isNull()) {
        const QImage image = glyph.toImage();
        m_glyph.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
    }
    Changed();
}

void TColumn::SetCheckBox(bool on) {
    if (on == m_checkBox) return;
    m_checkBox = on;
    Changed();
}

void TColumn::SetFixed(bool on) {
    m_fixed = on;
    // Fixing a column also takes its filter away; releasing it leaves ShowFilter as it is.
    if (on) ShowFilter = false;
    Changed();
}

void TColumn::SetAutoSize(bool on) {
    if (on == m_autoSize) return;
    m_autoSize = on;
    Changed();
}

void TColumn::SetTitleClickStyle(TTitleClickStyle style) {
    m_titleClickStyle = style;
    Changed();
}

void TColumn::RestoreDefaults() {
    const bool fontWasAssigned = Assigned(cvFont);
    // The title goes first: it looks at its own font flag, which the reset below wipes together
    // with the column's flags.
    m_title->RestoreDefaults();
    m_assigned.reset();
    PickList.clear();
    m_buttonStyle = TColumnButtonStyle::cbsAuto;
    m_fixed = false;
    Changed(fontWasAssigned);
}

// The setters call Changed(), so the copying is enclosed in the grid's layout lock. Old flags are
// dropped first, so that what is unassigned in the source falls back to its default here too. The
// field comes before the width, because SetWidth compares with a default that depends on the
// field.
void TColumn::Assign(const TColumn& source) {
    TDBGridP* grid = Grid();
    if (grid) grid->LockLayout();
    RestoreDefaults();
    SetFieldName(source.FieldName());
    if (source.Assigned(cvColor)) SetColor(source.Color());
    if (source.Assigned(cvWidth)) SetWidth(source.Width());
    if (source.Assigned(cvFont)) SetFont(source.Font());
    if (source.Assigned(cvAlignment)) SetAlignment(source.Alignment());
    if (source.Assigned(cvReadOnly)) SetReadOnly(source.ReadOnly());
    const TColumnTitle& t = source.Title();
    if (source.Assigned(cvTitleAlignment)) m_title->SetAlignment(t.Alignment());
    if (source.Assigned(cvTitleColor)) m_title->SetColor(t.Color());
    if (source.Assigned(cvTitleCaption)) m_title->SetCaption(t.Caption());
    if (source.Assigned(cvTitleFont)) m_title->SetFont(t.Font());
    DropDownRows = source.DropDownRows;
    // These members have no assigned flag and are copied directly, without a Changed() of their
    // own.
    m_buttonStyle = source.m_buttonStyle;
    PickList = source.PickList;
    m_checkBox = source.m_checkBox;
    m_fixed = source.m_fixed;
    Tag = source.Tag;
    if (grid) grid->UnlockLayout();
}

void TColumn::Changed(bool all) {
    if (TDBGridP* grid = Grid()) grid->ColumnChanged(all ? nullptr : this);
}

// --- TPassthroughColumn ---

TPassthroughColumn::TPassthroughColumn(TDBGridColumns& owner) : TColumn(owner) { InitTitle(); }

// Called by the InitTitle() in this class's constructor, where the object already counts as a
// TPassthroughColumn; the new title replaces the plain one made by TColumn's constructor.
std::unique_ptr<TColumnTitle> TPassthroughColumn::CreateTitle() {
    return std::make_unique<TPassthroughColumnTitle>(*this);
}

void TPassthroughColumn::SetField(TField* field) {
    TColumn::SetField(field);
    if (!field) {
        // The name must go as well, or Field() would find the same field again by it.
        m_fieldName.clear();
        RestoreDefaults();
    }
}

void TPassthroughColumn::SetWidth(int width) {
    TField* field = Field();
    TDBGridP* grid = Grid();
    if (field && grid && grid->LinkActive()) {
        // Compared before the field's display width is changed, because DefaultWidth() is computed
        // from it.
        const bool isDefault = !Assigned(cvWidth) && width == DefaultWidth();
        const QFontMetrics fm(Font());
        const int avg = std::max(1, fm.averageCharWidth());
        // Turns pixels back into characters, rounding and allowing for the padding: 74 pixels at
        // an average of 7 give (74 + 3 - 3) / 7 = 10. At least one character remains.
        field->SetDisplayWidth(std::max(1, (width + avg / 2 - 3) / avg));
        // Neither a default width nor one set while the grid rebuilds from the dataset becomes the
        // column's own.
        if (isDefault || (grid->RebuildingFromDataSet() && !Assigned(cvWidth))) {
            Changed();
            return;
        }
    }
    TColumn::SetWidth(width);
}

void TPassthroughColumn::SetAlignment(TColumnAlignment alignment) {
    TField* field = Field();
    if (field && Grid() && Grid()->LinkActive()) {
        // The value lives in the field, so cvAlignment is not raised; while it is unset,
        // Alignment() reads the field back.
        field->SetAlignment(ToField(alignment));
        Changed();
        return;
    }
    TColumn::SetAlignment(alignment);
}

void TPassthroughColumn::SetReadOnly(bool readOnly) {
    TField* field = Field();
    if (field && Grid() && Grid()->LinkActive()) {
        field->SetReadOnly(readOnly);
        Changed();
        return;
    }
    TColumn::SetReadOnly(readOnly);
}

void TPassthroughColumnTitle::SetCaption(const QString& caption) {
    TField* field = m_column.Field();
    TDBGridP* grid = m_column.Grid();
    if (field && grid && grid->LinkActive()) {
        grid->SetFieldLabel(*field, caption);
        m_column.Changed();
        return;
    }
    TColumnTitle::SetCaption(caption);
}

// --- TDBGridColumns ---

int TDBGridColumns::IndexOf(const TColumn* column) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == column) return static_cast<int>(i);
    return -1;
}

TColumn& TDBGridColumns::Add() {
    m_items.push_back(std::make_unique<TColumn>(*this));
    if (m_grid) m_grid->ColumnChanged(nullptr);
    return *m_items.back();
}

// Unlike Add, this sends no ColumnChanged, so a caller that adds a run of columns has to bring the
// layout up to date itself.
TPassthroughColumn& TDBGridColumns::AddPassthrough() {
    auto column = std::make_unique<TPassthroughColumn>(*this);
    TPassthroughColumn& ref = *column;
    m_items.push_back(std::move(column));
    return ref;
}

// The index must lie within 0 to Count() - 1, as erase checks nothing. The column is destroyed, so
// references to it end here.
void TDBGridColumns::Delete(int index) {
    m_items.erase(m_items.begin() + index);
    if (m_grid) m_grid->ColumnChanged(nullptr);
}

// The target counts positions after the column has been taken out: with A B C D, Move(0, 2) leaves
// B C D and then gives B C A D. Both indexes must be valid.
void TDBGridColumns::Move(int from, int to) {
    if (from == to) return;
    auto column = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(column));
    if (m_grid) m_grid->ColumnChanged(nullptr);
}

void TDBGridColumns::Clear() {
    m_items.clear();
    if (m_grid) m_grid->ColumnChanged(nullptr);
}

bool TDBGridColumns::Customized() const {
    // Only the front column is examined, so its kind stands for the whole set.
    return !m_items.empty() && dynamic_cast<TPassthroughColumn*>(m_items.front().get()) == nullptr;
}

}  // namespace korvex
