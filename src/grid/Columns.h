// The grid's column model: TColumn with its title TColumnTitle, the generated columns
// TPassthroughColumn (one per visible field, passing their changes on to the field) and the
// collection TDBGridColumns owned by the grid. Attributes with an "assigned" flag read their
// stored value when set, else the default that the grid or the field gives.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "grid/FilterInfo.h"

namespace korvex {

class TDBGridP;
class TDBGridColumns;
class TColumn;
class TField;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone, cbsGlyph, cbsGlyphNoEdit, cbsCell };
enum class TTitleClickStyle { tcsDot, tcsDown3, tcsUp3 };
enum class TColumnAlignment { Left, Right, Center };

// Bits of the assigned-value set.
enum TColumnValue {
    cvColor = 0, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption,
    cvTitleAlignment, cvTitleFont, cvImeMode, cvImeName,
};

class TColumnTitle {
public:
    explicit TColumnTitle(TColumn& column) : m_column(column) {}
    virtual ~TColumnTitle() = default;

    QString Caption() const;
    virtual void SetCaption(const QString& caption);
    TColumnAlignment Alignment() const;
    void SetAlignment(TColumnAlignment alignment);
    QColor Color() const;
    void SetColor(const QColor& color);
    QFont Font() const;
    void SetFont(const QFont& font);
    virtual void RestoreDefaults();

protected:
    TColumn& m_column;
    QString m_caption;
    TColumnAlignment m_alignment = TColumnAlignment::Left;
    QColor m_color;
    QFont m_font;
};

class TColumn {
public:
    explicit TColumn(TDBGridColumns& owner);
    virtual ~TColumn();
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TDBGridP* Grid() const;
    int Index() const;
    bool Assigned(TColumnValue value) const { return m_assigned.test(value); }
    void SetAssigned(TColumnValue value, bool on = true) { m_assigned.set(value, on); }

    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    // The bound field, looked up by name when none is bound yet.
    TField* Field() const;
    virtual void SetField(TField* field);
    // Forgets the bound field without any notification (its dataset closed: the field is gone).
    void UnbindField() { m_field = nullptr; }

    QColor Color() const;
    void SetColor(const QColor& color);
    int Width() const;
    virtual void SetWidth(int width);
    int DefaultWidth() const;
    QFont Font() const;
    void SetFont(const QFont& font);
    TColumnAlignment Alignment() const;
    virtual void SetAlignment(TColumnAlignment alignment);
    bool ReadOnly() const;
    virtual void SetReadOnly(bool readOnly);
    TColumnTitle& Title() const { return *m_title; }

    QStringList PickList;
    unsigned DropDownRows = 7;
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyle style);
    // The cell button's image; the colour of its bottom-left pixel is transparent.
    const QPixmap& Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph);
    bool CheckBox() const { return m_checkBox; }
    void SetCheckBox(bool on);
    bool Fixed() const { return m_fixed; }
    void SetFixed(bool on);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    TTitleClickStyle TitleClickStyle() const { return m_titleClickStyle; }
    void SetTitleClickStyle(TTitleClickStyle style);
    bool CalcEdit = false;
    bool TabStop = true;
    int Tag = 0;
    bool ShowFilter = true;
    // Written through TDBGridP::SetFilterText, which tells the grid.
    QString FilterText;
    std::unique_ptr<TFilterInfo> FilterInfo;  // made at the first reading of the text

    virtual void RestoreDefaults();
    // Copies the assigned attributes of `source`.
    void Assign(const TColumn& source);
    // Change notification: repaints this column (or the whole layout for `all`).
    void Changed(bool all = false);

protected:
    virtual std::unique_ptr<TColumnTitle> CreateTitle();
    void InitTitle() { m_title = CreateTitle(); }

    TDBGridColumns& m_owner;
    mutable TField* m_field = nullptr;
    QString m_fieldName;
    std::bitset<16> m_assigned;
    QColor m_color;
    int m_width = 0;
    QFont m_font;
    TColumnAlignment m_alignment = TColumnAlignment::Left;
    bool m_readOnly = false;
    std::unique_ptr<TColumnTitle> m_title;
    TColumnButtonStyle m_buttonStyle = TColumnButtonStyle::cbsAuto;
    QPixmap m_glyph;
    bool m_checkBox = false;
    bool m_fixed = false;
    bool m_autoSize = false;
    TTitleClickStyle m_titleClickStyle = TTitleClickStyle::tcsDot;
};

// A generated column: its title caption, alignment, read-only flag and width are the field's.
class TPassthroughColumn : public TColumn {
public:
    explicit TPassthroughColumn(TDBGridColumns& owner);
    void SetField(TField* field) override;
    void SetWidth(int width) override;
    void SetAlignment(TColumnAlignment alignment) override;
    void SetReadOnly(bool readOnly) override;

protected:
    std::unique_ptr<TColumnTitle> CreateTitle() override;
};

class TPassthroughColumnTitle : public TColumnTitle {
public:
    using TColumnTitle::TColumnTitle;
    void SetCaption(const QString& caption) override;
};

class TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGridP* grid) : m_grid(grid) {}

    TDBGridP* Grid() const { return m_grid; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TColumn& Items(int i) const { return *m_items.at(static_cast<size_t>(i)); }
    TColumn& operator[](int i) const { return Items(i); }
    int IndexOf(const TColumn* column) const;

    // A customised column (the set becomes customised when it is first).
    TColumn& Add();
    TPassthroughColumn& AddPassthrough();
    void Delete(int index);
    void Move(int from, int to);
    void Clear();
    // Customised: at least one column and the first is not generated.
    bool Customized() const;

private:
    TDBGridP* m_grid;
    std::vector<std::unique_ptr<TColumn>> m_items;
};

}  // namespace korvex
