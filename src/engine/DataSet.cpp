/*
 * Keeps one current record over a table driver and moves it, with the opening, bookmarks and
 * observer notices around it. m_pos, the driver position, and m_buffer, the values the fields read
 * by slot, belong together: no record means -1 and a blank buffer. First, Last, MoveBy and
 * SetRecNo need an open dataset, settle a pending edit through CheckBrowseMode, then let
 * FindAccepted load records until the filter takes one. Scanning overwrites m_pos, so a caller
 * must set the position itself after a miss.
 */
#include "engine/DataSet.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "engine/ValueOps.h"

namespace korvex {

// Both lambdas hold `this`, so the object must stay at its address. They choose the source when
// called: the driver while open, else the virtual closed reader.
TDataSet::TDataSet()
    : m_fieldDefs([this] { return m_driver ? m_driver->FieldDefs() : ReadFieldDefsClosed(); }),
      m_indexDefs([this] { return m_driver ? m_driver->IndexDefs() : ReadIndexDefsClosed(); }) {}

// DriverClosed is not called from here: the subclass part is already gone, so a subclass that
// needs the hook calls CloseQuietly in its own destructor.
TDataSet::~TDataSet() = default;

std::vector<TFieldDef> TDataSet::ReadFieldDefsClosed() {
    throw EDBEngineError(kErrInvalidRequest, "Cannot read field definitions of a closed dataset");
}

std::vector<TIndexDef> TDataSet::ReadIndexDefsClosed() {
    throw EDBEngineError(kErrInvalidRequest, "Cannot read index definitions of a closed dataset");
}

void TDataSet::Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDBEngineError(kErrInvalidRequest, "Cannot perform this operation on a closed dataset");
}

void TDataSet::Open() {
    if (Active()) return;
    Fire(BeforeOpen);
    try {
        m_driver = OpenDriver();
        m_fieldDefs.Assign(m_driver->FieldDefs());
        m_indexDefs.Assign(m_driver->IndexDefs());
        CreateFields();
        // The state must be active before the first search: a filter reads values through
        // FieldValue, which throws on a closed dataset.
        m_state = TDataSetState::dsBrowse;
        m_modified = false;
        const auto first = FindAccepted(0, +1);
        m_pos = first.value_or(-1);
        if (!first) BlankBuffer();
        m_bof = true;
        m_eof = !first;
    } catch (...) {
        m_state = TDataSetState::dsInactive;
        m_fields.clear();
        m_driver.reset();
        DriverClosed();
        throw;
    }
    // Outside the try block, so an AfterOpen that throws leaves the dataset open.
    Fire(AfterOpen);
    DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::Close() {
    if (!Active()) return;
    Fire(BeforeClose);
    m_driver->Flush();  // a failure to write is reported here, with the dataset still open
    CloseQuietly();
    Fire(AfterClose);
    DataEvent(TDataEvent::deLayoutChange);
}

// Leaves m_fieldDefs and m_indexDefs alone, so the definitions outlast the close. DriverClosed
// comes after the driver's release, as in a failed Open.
void TDataSet::CloseQuietly() noexcept {
    if (!Active()) return;
    m_state = TDataSetState::dsInactive;
    m_fields.clear();
    m_buffer.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_driver.reset();
    try {
        DriverClosed();
    } catch (...) {
        // Releasing must not fail the close; the subclass keeps nothing that matters.
    }
}

void TDataSet::CreateFields() {
    m_fields.clear();
    const auto& defs = m_driver->FieldDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        m_fields.push_back(std::make_unique<TField>(*this, defs[i], static_cast<int>(i)));
    // The buffer takes its size from m_fields, so it is blanked once they exist.
    BlankBuffer();
}

TField* TDataSet::FindField(const std::string& name) const {
    for (const auto& f : m_fields)
        if (SameTextNoCase(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDBEngineError(kErrInvalidRequest, "Field '" + name + "' not found");
}

const TValue& TDataSet::FieldValue(int slot) const {
    CheckActive();
    return m_buffer.at(static_cast<size_t>(slot));
}

// Searches by slot because MoveField changes a field's place in m_fields, not the slot where the
// record holds its value.
TField& TDataSet::FieldAtSlot(int slot) const {
    for (const auto& f : m_fields)
        if (f->RecordSlot() == slot) return *f;
    throw EDBEngineError(kErrInvalidRequest, "Field index out of range");
}

void TDataSet::MoveField(int from, int to) {
    const auto count = static_cast<int>(m_fields.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        throw EDBEngineError(kErrInvalidRequest, "Field index out of range");
    auto moved = std::move(m_fields[static_cast<size_t>(from)]);
    m_fields.erase(m_fields.begin() + from);
    // The erase came first, so `to` is the final place: in A B C D, moving 0 to 2 leaves B C D,
    // then gives B C A D.
    m_fields.insert(m_fields.begin() + to, std::move(moved));
    for (int i = 0; i < count; ++i) m_fields[static_cast<size_t>(i)]->m_index = i;
    DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::BlankBuffer() { m_buffer.assign(m_fields.size(), TValue()); }

void TDataSet::LoadAt(int64_t pos) {
    m_driver->ReadRecord(pos, m_buffer);
    // Keeps one value per field even if the driver delivers fewer. m_pos changes last, so a read
    // that throws leaves the old position.
    m_buffer.resize(m_fields.size());
    m_pos = pos;
}

void TDataSet::RestoreCurrent() {
    if (m_driver->HasRecord(m_pos)) {
        LoadAt(m_pos);
    } else {
        m_pos = -1;
        BlankBuffer();
    }
}

bool TDataSet::Accepts() { return !m_filtered || !m_filter || m_filter(*this); }

// Runs while another exception is being handled; a second failure here ends in "no record" and
// does not replace the first.
void TDataSet::RestoreQuietly(int64_t pos) noexcept {
    m_pos = pos;
    try {
        RestoreCurrent();
    } catch (...) {
        m_pos = -1;
        BlankBuffer();
    }
}

void TDataSet::ScanTick(int64_t scanned, int64_t total) {
    // Reports at 4096, 8192 and so on; `scanned` counts the refused records, not the position in
    // the table.
    if (OnScanProgress && scanned % kScanProgressStep == 0) OnScanProgress(*this, scanned, total);
}

// On success the record found is current and in the buffer. On a miss m_pos and the buffer still
// hold the last refused record.
std::optional<int64_t> TDataSet::FindAccepted(int64_t from, int step) {
    const int64_t start = m_pos;
    try {
        int64_t scanned = 0;
        int64_t count = -1;  // counted when the first record is passed over
        for (int64_t pos = from; m_driver->HasRecord(pos); pos += step) {
            LoadAt(pos);
            if (Accepts()) return pos;
            if (count < 0) count = m_driver->RecordCount();
            ScanTick(++scanned, count);
        }
    } catch (...) {
        RestoreQuietly(start);  // a failing filter or an abort leaves the record as it was
        throw;
    }
    return std::nullopt;
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    const auto pos = FindAccepted(0, +1);
    m_pos = pos.value_or(-1);
    if (!pos) BlankBuffer();
    m_bof = true;
    // With no accepted record both flags are true, which makes a later MoveBy return 0 at once.
    m_eof = !pos;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    const auto pos = FindAccepted(m_driver->RecordCount() - 1, -1);
    m_pos = pos.value_or(-1);
    if (!pos) BlankBuffer();
    m_eof = true;
    m_bof = !pos;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

// One step without events; sets Eof/Bof when there is no record that way.
void TDataSet::Step(int direction) {
    if (m_pos < 0) {
        m_bof = m_eof = true;
        return;
    }
    const int64_t current = m_pos;
    const auto pos = FindAccepted(m_pos + direction, direction);
    if (pos) {
        m_bof = m_eof = false;
        return;
    }
    // The failed search left the last refused record loaded, so the old position and its values
    // are put back.
    m_pos = current;
    RestoreCurrent();
    (direction > 0 ? m_eof : m_bof) = true;
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

int64_t TDataSet::MoveBy(int64_t distance) {
    CheckActive();
    CheckBrowseMode();
    const int direction = distance < 0 ? -1 : 1;
    int64_t moved = 0;
    // A pending edit has been settled by now, even for a distance of 0.
    if (distance == 0 || (direction > 0 ? m_eof : m_bof)) return 0;
    m_bof = m_eof = false;
    while (moved != distance) {
        const int64_t before = m_pos;
        Step(direction);
        // An unchanged position means the end was hit: from record 3 of 5, unfiltered, MoveBy(5)
        // reaches 5, sets Eof and returns 2. If nothing moved, the flag changes without an event.
        if (m_pos == before) break;
        moved += direction;
    }
    if (moved != 0) {
        Fire(AfterScroll);
        DataEvent(TDataEvent::deDataSetScroll);
    }
    return moved;
}

int64_t TDataSet::RecordCount() const {
    CheckActive();
    return m_driver->RecordCount();
}

std::optional<int64_t> TDataSet::KnownRecordCount() const {
    CheckActive();
    return m_driver->KnownRecordCount();
}

int64_t TDataSet::RecNo() const {
    // Driver positions count from 0, so position 0 is record 1. A record being inserted has no
    // number yet.
    return (m_pos >= 0 && m_state != TDataSetState::dsInsert) ? m_pos + 1 : 0;
}

void TDataSet::SetRecNo(int64_t recNo) {
    CheckActive();
    CheckBrowseMode();
    const int64_t count = m_driver->RecordCount();
    if (count == 0) return;
    // Out-of-range numbers go to the nearest end: with 5 records, 12 becomes position 4 and 0
    // becomes position 0.
    const int64_t target = std::clamp<int64_t>(recNo, 1, count) - 1;
    auto pos = FindAccepted(target, +1);
    // If the filter refuses everything from the target on, the nearest accepted record before it
    // is taken.
    if (!pos) pos = FindAccepted(target - 1, -1);
    m_pos = pos.value_or(-1);
    if (!pos) BlankBuffer();
    m_bof = m_eof = !pos;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

void TDataSet::Refresh() {
    Resync([this] { m_driver->Refresh(); });
}

void TDataSet::Resync(const std::function<void()>& change) {
    CheckActive();
    CheckBrowseMode();
    // Taken before the change, since a new order may give the same record another position.
    const TBookmark bookmark = GetBookmark();
    change();
    const auto pos = bookmark.empty() ? std::nullopt : m_driver->PositionOf(bookmark);
    if (pos && m_driver->HasRecord(*pos)) {
        LoadAt(*pos);
        if (!Accepts()) {
            // The record still exists but the filter refuses it, so the search goes on forward
            // from there.
            const auto next = FindAccepted(*pos, +1);
            m_pos = next.value_or(-1);
        }
    } else {
        m_pos = FindAccepted(0, +1).value_or(-1);
    }
    if (m_pos < 0) BlankBuffer();
    m_bof = m_eof = m_pos < 0;
    DataEvent(TDataEvent::deDataSetChange);
}

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || m_pos < 0 || m_state == TDataSetState::dsInsert) return {};
    return m_driver->Bookmark(m_pos);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    CheckBrowseMode();
    const auto pos = bookmark.empty() ? std::nullopt : m_driver->PositionOf(bookmark);
    if (!pos) throw EDBEngineError(kErrRecordNotFound, "Record not found: it was deleted");
    // Loads the record without asking the filter, so a bookmark can lead to a record that
    // navigation skips.
    LoadAt(*pos);
    m_bof = m_eof = false;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    // Active is tested first because a closed dataset has no driver; the answer is then false, not
    // an exception.
    return Active() && !bookmark.empty() && m_driver->PositionOf(bookmark).has_value();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // Compares the bookmarks' bytes, not the records' places in the current order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TDataSet::EnableControls() {
    if (m_disableCount == 0) return;
    // The count must reach 0 before DataEvent, or the notice would be held back again. Several
    // events held back become one deDataSetChange; surplus calls are ignored above.
    if (--m_disableCount == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

int TDataSet::AddDataObserver(TDataObserver observer) {
    // Ids count up and are not reused after a removal, so an old id cannot remove a newer
    // observer.
    m_observers.emplace_back(m_nextObserverId, std::move(observer));
    return m_nextObserverId++;
}

void TDataSet::RemoveDataObserver(int id) {
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    // A copy: an observer may remove itself or others while being told.
    const auto observers = m_observers;
    // An observer removed during this loop still hears this event; one added hears from the next
    // event on.
    for (const auto& entry : observers) entry.second(event, field);
}

}  // namespace korvex
