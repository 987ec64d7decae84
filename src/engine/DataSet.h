// TDataSet: a cursor over the records of one table driver with the classic dataset
// semantics: states, navigation, bookmarks, edit/insert/post/cancel/delete, Locate, a record
// filter, controls disabling and events. Subclasses (TTable, TMemTable, the query) say how
// the driver is opened; the dataset owns the driver while open and its fields (TField)
// between Open and Close. Not thread-safe: one thread uses a dataset at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Field.h"
#include "engine/FieldDefs.h"
#include "engine/IndexDefs.h"
#include "engine/TableDriver.h"
#include "foundation/CodePage.h"

namespace korvex {

enum class TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a data observer (a grid model, a memo window) is told.
enum class TDataEvent : uint8_t {
    deFieldChange,    // a field of the current record was set while editing (field given)
    deRecordChange,   // the current record's values were replaced (cancel)
    deDataSetChange,  // records, their order or the filter changed: fetch everything again
    deDataSetScroll,  // the current record moved
    deLayoutChange,   // the dataset opened or closed: fields changed
    deUpdateState,    // the state changed (browse, edit, insert)
};

enum class TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };

class TLocateOptions {
public:
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> options) {
        for (auto o : options) m_bits |= static_cast<uint8_t>(o);
    }
    bool Contains(TLocateOption o) const { return (m_bits & static_cast<uint8_t>(o)) != 0; }

private:
    uint8_t m_bits = 0;
};

// What SearchField looks for in one field. A text field matches when its value begins with
// `Text` with both mapped byte by byte through `Map` (a case-folding table), or through
// `AltMap` when that is set; where both mapped bytes are 0 the test ends as a match. An
// empty value matches nothing. Any other field matches when its value equals `Value`.
struct TFieldSearch {
    int Field = -1;  // place in Fields
    std::string Text;  // the table's bytes
    const TByteTable* Map = nullptr;  // Requires: set for a text field
    const TByteTable* AltMap = nullptr;
    TValue Value;
};

// Where SearchField starts: the first record, the current one, or the next or previous one
// (searching backwards from there).
enum class TSearchStart : uint8_t { First, Current, Next, Prior };

// The driver's identity of a record; "" when there is none.
using TBookmark = std::string;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
// Answers whether the dataset's current record is accepted; reads it through the fields.
using TFilterRecordEvent = std::function<bool(TDataSet&)>;
using TDataObserver = std::function<void(TDataEvent, TField*)>;

class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Lifecycle. Open fills fields and definitions or throws EDBEngineError and stays closed.
    // Close drops an unposted edit (call CheckBrowseMode first to keep it).
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Fields of the open dataset, in record order.
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    // Requires: 0 <= i < FieldCount().
    TField& Fields(int i) const { return *m_fields.at(static_cast<size_t>(i)); }
    TField* FindField(const std::string& name) const;  // letter case ignored; nullptr if none
    // Moves the field at place `from` to place `to` in Fields, the others shifting; values
    // stay where the record has them. Requires: both places valid.
    void MoveField(int from, int to);
    TField& FieldByName(const std::string& name) const;  // throws EDBEngineError if none
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    TIndexDefs& IndexDefs() { return m_indexDefs; }

    // Navigation. Moving while editing posts a modified record first (else cancels it).
    void First();
    void Last();
    void Next();   // at the last record: stays and sets Eof
    void Prior();  // at the first record: stays and sets Bof
    int64_t MoveBy(int64_t distance);  // returns how far it moved (negative backwards)
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_pos < 0 && m_state != TDataSetState::dsInsert; }
    // Records in the table (the filter is not applied). Requires: open.
    int64_t RecordCount() const;
    // The count when the driver has it at hand (see TTableDriver::KnownRecordCount).
    std::optional<int64_t> KnownRecordCount() const;
    // 1-based place of the current record in the current order; 0 when there is none.
    int64_t RecNo() const;
    void SetRecNo(int64_t recNo);
    // Reads the current record again and tells observers that everything may have changed.
    void Refresh();

    // Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);  // throws kErrRecordNotFound if deleted
    bool BookmarkValid(const TBookmark& bookmark) const;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // Editing. Edit on an empty dataset inserts. Post writes through the driver; when the
    // driver refuses (key violation, …) the dataset stays in its edit state with the values,
    // except when another writer changed the record since Edit read it (kErrRecordChanged):
    // then the edit is dropped and the record read again, so its current values show.
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    // Appends, sets the given values in field order (fewer values leave the rest null), posts.
    void AppendRecord(const std::vector<TValue>& values);
    bool Modified() const { return m_modified; }
    virtual bool CanModify() const;
    // Throws EDBEngineError (kErrReadOnly) with the driver's reason when CanModify is false.
    void CheckCanModify() const;

    // Searches the whole dataset (filter applied) for the first record whose fields (names
    // separated by ";") equal the values; moves there and answers true, else stays and
    // answers false. Text values are converted to the fields' kinds.
    bool Locate(const std::string& keyFields, const std::vector<TValue>& keyValues,
                TLocateOptions options = {});
    bool Locate(const std::string& keyField, const TValue& keyValue, TLocateOptions options = {}) {
        return Locate(keyField, std::vector<TValue>{keyValue}, options);
    }

    // Moves to the first record (filter applied) that matches `search`, from `start` on in
    // the current order; answers false and stays when none does. From the first or the
    // current record, in the order of an index that leads with the field, it seeks instead of
    // reading every record (not with AltMap). A walk reads only the searched field until a
    // record matches. OnScanProgress hears it as Locate's scan; throwing ends it in place.
    bool SearchField(const TFieldSearch& search, TSearchStart start);

    // Record filter: with Filtered on, records the callback refuses are skipped.
    void SetOnFilterRecord(TFilterRecordEvent filter);
    const TFilterRecordEvent& OnFilterRecord() const { return m_filter; }
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);

    // While disabled (counted), observers hear nothing; the last EnableControls tells them
    // deDataSetChange when anything happened meanwhile.
    void DisableControls() { ++m_disableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    int AddDataObserver(TDataObserver observer);  // returns an id for RemoveDataObserver
    void RemoveDataObserver(int id);

    // Events, called when assigned. A Before event may throw to refuse the step.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforeInsert, AfterInsert;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, OnNewRecord, AfterScroll;
    // Called every kScanProgressStep records while a Locate or the filter reads through
    // records; throwing (EAbort) ends the scan and leaves the dataset on its record.
    std::function<void(TDataSet&, int64_t scanned, int64_t total)> OnScanProgress;
    static constexpr int64_t kScanProgressStep = 4096;

    // The open driver, for the few callers that need more than the dataset; nullptr closed.
    TTableDriver* Driver() const { return m_driver.get(); }

protected:
    // Opens the driver; throws EDBEngineError.
    virtual std::unique_ptr<TTableDriver> OpenDriver() = 0;
    // Called after the driver has been released by Close (or a failed Open).
    virtual void DriverClosed() {}
    // The definitions of the closed dataset, for FieldDefs/IndexDefs Update.
    virtual std::vector<TFieldDef> ReadFieldDefsClosed();
    virtual std::vector<TIndexDef> ReadIndexDefsClosed();

    // Runs `change` (a new driver order, an emptied table) and finds the current record
    // again by its bookmark, else goes to the first record.
    void Resync(const std::function<void()>& change);
    void DataEvent(TDataEvent event, TField* field = nullptr);
    void CheckActive() const;
    // Closes without events and without throwing; for subclass destructors.
    void CloseQuietly() noexcept;

private:
    friend class TField;
    const TValue& FieldValue(int slot) const;
    TField& FieldAtSlot(int slot) const;
    void SetFieldValue(TField& field, const TValue& value);

    void CreateFields();
    void BlankBuffer();
    void LoadAt(int64_t pos);
    void RestoreCurrent();
    void RestoreQuietly(int64_t pos) noexcept;
    void ScanTick(int64_t scanned, int64_t total);
    bool Accepts();
    // The first accepted position from `from` stepping by `step`; loads it into the buffer.
    std::optional<int64_t> FindAccepted(int64_t from, int step);
    void Step(int direction);
    void StartInsert(bool append);
    int64_t PostEdit();
    void ShowCurrent();
    void CheckRequiredFields() const;
    void PositionAfterDelete(int64_t deletedPos);
    bool LocateBySeek(const std::vector<int>& fields, const std::vector<TValue>& keys,
                      TLocateOptions options, int64_t& found);
    bool RecordMatches(const std::vector<int>& fields, const std::vector<TValue>& keys,
                       TLocateOptions options) const;
    void Fire(const TDataSetNotifyEvent& event);
    // SearchField's parts (DataSetSearch.cpp).
    std::optional<TIndexDef> OrderLeadingWith(const TField& field) const;
    std::optional<int64_t> SeekSearch(const TFieldSearch& search, const TValue& key, bool& sought);
    std::optional<int64_t> SeekTextVariants(const TFieldSearch& search, std::string& prefix, bool& failed);
    std::optional<int64_t> FirstAcceptedFrom(int64_t pos, const TFieldSearch& search, const TValue& key,
                                             const std::string* exactPrefix);
    std::optional<int64_t> WalkSearch(const TFieldSearch& search, const TValue& key, int64_t from, int step);
    void MoveToFound(int64_t pos);

    std::unique_ptr<TTableDriver> m_driver;
    TDataSetState m_state = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> m_fields;
    TFieldDefs m_fieldDefs;
    TIndexDefs m_indexDefs;
    TRecord m_buffer;
    TRecord m_read;               // the record as Edit read it, for the driver to compare at Post
    int64_t m_pos = -1;           // driver position of the current record, -1 when none
    int64_t m_insertReturn = -1;  // where Cancel of an insert goes back to
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    TFilterRecordEvent m_filter;
    bool m_filtered = false;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    std::vector<std::pair<int, TDataObserver>> m_observers;
    int m_nextObserverId = 1;
};

}  // namespace korvex
