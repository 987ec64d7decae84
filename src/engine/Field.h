// TField: one field of an open dataset. It reads and writes the dataset's current record
// buffer, so a field has a value only while its dataset is open and positioned. The dataset
// creates its fields when it opens and destroys them when it closes; callers keep pointers
// to fields only while the dataset stays open. Display properties (label, width, visible,
// alignment, edit mask) are for the grid and exports; the engine itself does not use them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FieldTypes.h"
#include "engine/Value.h"

namespace korvex {

class TDataSet;

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TField {
public:
    // Requires: `dataSet` outlives the field; `index` is the field's place in its Fields.
    TField(TDataSet& dataSet, const TFieldDef& def, int index);

    TDataSet& DataSet() const { return m_dataSet; }
    const TFieldDef& Def() const { return m_def; }
    const std::string& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    int Precision() const { return m_def.Precision; }
    int FieldNo() const { return m_def.FieldNo; }  // 1-based position in the record
    int Index() const { return m_index; }           // 0-based place in the dataset's Fields
    // Moves the field to another place in the dataset's Fields (the others shift); the
    // record keeps its layout. Requires: 0 <= index < the dataset's FieldCount().
    void SetIndex(int index);
    int RecordSlot() const { return m_slot; }       // 0-based place of its value in the record
    bool IsBlob() const { return IsBlobType(m_def.DataType); }

    // Values. Reading is allowed whenever the dataset is open (null on an empty dataset);
    // writing requires the dataset in edit or insert state and a field that is not read-only.
    const TValue& Value() const;
    void SetValue(const TValue& value);  // converted to the field's kind (see CoerceValue)
    bool IsNull() const { return Value().IsNull(); }
    void Clear() { SetValue(TValue()); }

    // Text form of the value ("" for null); see FieldText.h for the forms of each kind.
    std::string AsString() const;
    // "" sets null. Throws EDBEngineError naming the field when the text does not read.
    void SetAsString(const std::string& text);

    // The As* getters give 0/false for null and throw EDBEngineError (kErrTypeMismatch) when
    // the value cannot be taken as the asked kind.
    int64_t AsInteger() const;
    void SetAsInteger(int64_t value) { SetValue(TValue::Integer(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(TValue::Float(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(TValue::Boolean(value)); }
    // Date, time or timestamp as engine milliseconds (days * 86400000 + ms of the day).
    int64_t AsDateTime() const;
    void SetAsDateTime(int64_t msecs);

    // The whole content of a blob (or the bytes of any field) and its replacement.
    std::string AsBytes() const;
    void SetAsBytes(const std::string& bytes);

    // Display properties.
    const std::string& DisplayLabel() const { return m_displayLabel.empty() ? m_def.Name : m_displayLabel; }
    void SetDisplayLabel(const std::string& label) { m_displayLabel = label; }
    int DisplayWidth() const { return m_displayWidth; }  // in characters
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    const std::string& EditMask() const { return m_editMask; }
    void SetEditMask(const std::string& mask) { m_editMask = mask; }

    // Whether a value may be written now: not read-only, dataset can be modified.
    bool CanModify() const;

private:
    friend class TDataSet;
    TDataSet& m_dataSet;
    TFieldDef m_def;
    int m_index;
    int m_slot;
    std::string m_displayLabel;
    int m_displayWidth;
    bool m_visible = true;
    TAlignment m_alignment;
    bool m_readOnly = false;
    bool m_required;
    std::string m_editMask;
};

// The display width a field of this definition starts with, in characters.
int DefaultDisplayWidth(const TFieldDef& def);

}  // namespace korvex
