// The editing half of TDataSet: edit, insert, post, cancel, delete.
#include "engine/DataSet.h"

#include "engine/EngineError.h"
#include "engine/FieldText.h"

namespace korvex {

bool TDataSet::CanModify() const {
    return Active() && !m_driver->CursorProps().ReadOnly;
}

// Refuses a change of a read-only dataset, saying why the driver keeps it so.
void TDataSet::CheckCanModify() const {
    if (CanModify()) return;
    const std::string why = Active() ? m_driver->CursorProps().ReadOnlyReason : std::string();
    throw EDBEngineError(kErrReadOnly, "Cannot modify a read-only dataset" + (why.empty() ? "" : ": " + why));
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        if (m_modified) Post();
        else Cancel();
    }
}

void TDataSet::Edit() {
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return;
    if (m_pos < 0) {
        Insert();
        return;
    }
    CheckCanModify();
    Fire(BeforeEdit);
    LoadAt(m_pos);  // the record as it is now, not as it was when we arrived
    m_read = m_buffer;
    m_state = TDataSetState::dsEdit;
    m_modified = false;
    Fire(AfterEdit);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::Append() { StartInsert(true); }

void TDataSet::Insert() { StartInsert(false); }

void TDataSet::StartInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    m_insertReturn = m_pos;
    BlankBuffer();
    m_state = TDataSetState::dsInsert;
    m_modified = false;
    m_bof = false;
    m_eof = append;
    try {
        Fire(OnNewRecord);
    } catch (...) {
        m_state = TDataSetState::dsBrowse;
        RestoreCurrent();
        throw;
    }
    Fire(AfterInsert);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::SetFieldValue(TField& field, const TValue& value) {
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDBEngineError(kErrNotEditing, "Dataset not in edit or insert mode");
    if (field.ReadOnly())
        throw EDBEngineError(kErrReadOnly, "Field '" + field.FieldName() + "' cannot be modified");
    m_buffer.at(static_cast<size_t>(field.RecordSlot())) = CoerceValue(field.Def(), value);
    m_modified = true;
    DataEvent(TDataEvent::deFieldChange, &field);
}

void TDataSet::CheckRequiredFields() const {
    for (const auto& f : m_fields) {
        if (!f->Required() || f->DataType() == TFieldType::ftAutoInc) continue;
        if (m_buffer.at(static_cast<size_t>(f->RecordSlot())).IsNull())
            throw EDBEngineError(kErrRequiredField,
                                 "Field '" + f->FieldName() + "' must have a value");
    }
}

void TDataSet::Post() {
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    CheckRequiredFields();
    Fire(BeforePost);
    // The state changes only once the driver has taken the record, so a refused post
    // (key violation, value out of range) leaves the edit and its values in place.
    const int64_t pos = m_state == TDataSetState::dsInsert ? m_driver->InsertRecord(m_buffer) : PostEdit();
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    LoadAt(pos);
    m_bof = m_eof = false;
    Fire(AfterPost);
    DataEvent(TDataEvent::deDataSetChange);
}

int64_t TDataSet::PostEdit() {
    try {
        return m_driver->UpdateReadRecord(m_pos, m_read, m_buffer);
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != kErrRecordChanged) throw;
        ShowCurrent();
        throw;
    }
}

// Another writer changed the record under an edit or a delete: the edit goes and the record
// is read again as it is now.
void TDataSet::ShowCurrent() {
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    Resync([this] { m_driver->Refresh(); });
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::Cancel() {
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    Fire(BeforeCancel);
    if (m_state == TDataSetState::dsInsert) m_pos = m_insertReturn;
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    RestoreCurrent();
    m_bof = m_eof = m_pos < 0;
    Fire(AfterCancel);
    DataEvent(TDataEvent::deRecordChange);
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::Delete() {
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_pos < 0)
        throw EDBEngineError(kErrInvalidRequest, "Cannot perform this operation on an empty dataset");
    CheckCanModify();
    Fire(BeforeDelete);
    const int64_t pos = m_pos;
    try {
        m_driver->DeleteReadRecord(pos, m_state == TDataSetState::dsEdit ? m_read : m_buffer);
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() == kErrRecordChanged) ShowCurrent();
        throw;
    }
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    PositionAfterDelete(pos);
    Fire(AfterDelete);
    DataEvent(TDataEvent::deDataSetChange);
}

// The record that took the deleted one's place, else the one before it.
void TDataSet::PositionAfterDelete(int64_t deletedPos) {
    auto pos = FindAccepted(deletedPos, +1);
    m_eof = !pos;
    if (!pos) pos = FindAccepted(deletedPos - 1, -1);
    m_pos = pos.value_or(-1);
    if (!pos) BlankBuffer();
    m_bof = !pos;
}

void TDataSet::AppendRecord(const std::vector<TValue>& values) {
    Append();
    try {
        for (size_t i = 0; i < values.size() && i < m_fields.size(); ++i)
            m_fields[i]->SetValue(values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

}  // namespace korvex
