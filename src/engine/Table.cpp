#include "engine/Table.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/ValueOps.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

std::string JoinTablePath(const std::string& dir, const std::string& name) {
    if (dir.empty() || name.starts_with('/')) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool TableExists(const TTableFormat& format, const std::string& path) {
    if (format.Exists) return format.Exists(path);
    return FindFileNoCase(DirName(path), BaseName(path)).has_value();
}

// The path as the file is spelled on disk when it exists there under another letter case.
std::string OnDiskSpelling(const TTableFormat& format, const std::string& path) {
    if (format.Exists) return path;
    return FindFileNoCase(DirName(path), BaseName(path)).value_or(path);
}

}  // namespace

TTable::TTable() = default;

TTable::~TTable() {
    CloseQuietly();
}

void TTable::CheckInactive(const char* what) const {
    if (Active())
        throw EDBEngineError(kErrTableOpen, std::string("Cannot ") + what + " while the table is open");
}

void TTable::SetDatabaseName(const std::string& name) {
    CheckInactive("change the database");
    m_databaseName = name;
}

void TTable::SetTableName(const std::string& name) {
    CheckInactive("change the table name");
    m_tableName = name;
}

void TTable::SetTableType(const std::string& type) {
    CheckInactive("change the table type");
    m_tableType = type;
}

void TTable::SetSessionName(const std::string& name) {
    CheckInactive("change the session");
    m_sessionName = name;
}

void TTable::SetExclusive(bool exclusive) {
    CheckInactive("change exclusive use");
    m_exclusive = exclusive;
}

void TTable::SetReadOnly(bool readOnly) {
    CheckInactive("change read-only use");
    m_readOnly = readOnly;
}

TSession& TTable::UsedSession() const {
    TSession* session = FindSession(m_sessionName);
    if (!session) throw EDBEngineError(kErrInvalidRequest, "Session " + m_sessionName + " not found");
    if (!session->Active())
        throw EDBEngineError(kErrInvalidRequest, "Session " + m_sessionName + " is not active");
    return *session;
}

const TTableFormat& TTable::Format() const {
    if (!m_tableType.empty()) {
        if (const TTableFormat* f = FindTableFormat(m_tableType)) return *f;
        throw EDBEngineError(kErrInvalidRequest, "Unknown table type: " + m_tableType);
    }
    if (!Extension(m_tableName).empty()) {
        if (const TTableFormat* f = FindTableFormat(Extension(m_tableName))) return *f;
        throw EDBEngineError(kErrInvalidRequest, "Unknown table type of " + m_tableName);
    }
    const std::string base = JoinTablePath(UsedSession().DatabasePath(m_databaseName), m_tableName);
    for (const TTableFormat& format : TableFormats())
        for (const std::string& ext : format.Extensions)
            if (TableExists(format, base + ext)) return format;
    throw EDBEngineError(kErrFileNotFound, "Table does not exist: " + base);
}

std::string TTable::TablePath() const {
    if (m_tableName.empty()) throw EDBEngineError(kErrInvalidRequest, "No table name given");
    const TTableFormat& format = Format();
    std::string path = JoinTablePath(UsedSession().DatabasePath(m_databaseName), m_tableName);
    if (Extension(m_tableName).empty()) {
        std::string found = path + format.DefaultExtension;
        for (const std::string& ext : format.Extensions)
            if (TableExists(format, path + ext)) {
                found = path + ext;
                break;
            }
        path = found;
    }
    return OnDiskSpelling(format, path);
}

TOpenOptions TTable::OpenOptions(bool exclusive, bool readOnly) const {
    const TSession& session = UsedSession();
    TOpenOptions options;
    options.Exclusive = exclusive;
    options.ReadOnly = readOnly;
    options.Passwords = session.Passwords();
    options.NetFileDir = session.NetFileDir();
    options.IndexFiles = m_indexFiles;
    return options;
}

std::unique_ptr<TTableDriver> TTable::OpenBriefly(bool exclusive) const {
    return Format().Open(TablePath(), OpenOptions(exclusive, !exclusive));
}

std::string TTable::OrderFor(const TTableDriver& driver) const {
    if (!m_indexName.empty() || m_indexFieldNames.empty()) return m_indexName;
    TIndexDefs defs;
    defs.Assign(driver.IndexDefs());
    if (const TIndexDef* index = defs.FindForFields(m_indexFieldNames)) return index->Name;
    throw EDBEngineError(kErrInvalidRequest, "No index for fields '" + m_indexFieldNames + "'");
}

std::unique_ptr<TTableDriver> TTable::OpenDriver() {
    auto driver = Format().Open(TablePath(), OpenOptions(m_exclusive, m_readOnly));
    driver->SetOrder(OrderFor(*driver));
    TSession& session = UsedSession();
    session.AttachDataSet();
    m_attachedSession = session.SessionName();
    return driver;
}

void TTable::DriverClosed() {
    if (m_attachedSession.empty()) return;
    if (TSession* session = FindSession(m_attachedSession)) session->DetachDataSet();
    m_attachedSession.clear();
}

std::vector<TFieldDef> TTable::ReadFieldDefsClosed() { return OpenBriefly(false)->FieldDefs(); }

std::vector<TIndexDef> TTable::ReadIndexDefsClosed() { return OpenBriefly(false)->IndexDefs(); }

void TTable::SetIndexFiles(const std::vector<std::string>& files) {
    CheckInactive("change the index files");
    m_indexFiles = files;
}

void TTable::SetIndexName(const std::string& name) {
    if (Active()) {
        const std::string savedFields = m_indexFieldNames;
        m_indexFieldNames.clear();
        try {
            Resync([&] { Driver()->SetOrder(name); });
        } catch (...) {
            m_indexFieldNames = savedFields;
            throw;
        }
    }
    m_indexName = name;
    m_indexFieldNames.clear();
}

void TTable::SetIndexFieldNames(const std::string& fields) {
    if (Active()) {
        TIndexDefs defs;
        defs.Assign(Driver()->IndexDefs());
        const TIndexDef* index = fields.empty() ? nullptr : defs.FindForFields(fields);
        if (!fields.empty() && !index)
            throw EDBEngineError(kErrInvalidRequest, "No index for fields '" + fields + "'");
        const std::string order = index ? index->Name : std::string();
        Resync([&] { Driver()->SetOrder(order); });
    }
    m_indexFieldNames = fields;
    m_indexName.clear();
}

void TTable::CheckNetControl(const std::string& path) const {
    if (Format().CheckNetControl) Format().CheckNetControl(path, UsedSession().NetFileDir());
}

void TTable::CreateTable() {
    CheckInactive("create the table");
    CheckNetControl(TablePath());
    Format().Create(TablePath(), FieldDefs().List(), IndexDefs().List(), m_createOptions);
}

void TTable::DeleteTable() {
    CheckInactive("delete the table");
    CheckNetControl(TablePath());
    Format().Delete(TablePath());
}

void TTable::RenameTable(const std::string& newTableName) {
    CheckInactive("rename the table");
    const std::string path = TablePath();
    CheckNetControl(path);
    std::string newName = newTableName;
    if (Extension(newName).empty()) newName += Extension(path);
    Format().Rename(path, JoinTablePath(DirName(path), newName));
    m_tableName = newName;
}

void TTable::WithDriver(const std::function<void(TTableDriver&)>& work) {
    if (Active()) {
        Resync([&] { work(*Driver()); });
        return;
    }
    const auto driver = OpenBriefly(true);
    work(*driver);
    driver->Flush();
}

void TTable::EmptyTable() {
    WithDriver([](TTableDriver& d) { d.EmptyTable(); });
}

void TTable::Pack() {
    WithDriver([](TTableDriver& d) { d.Pack(); });
}

void TTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                      const std::string& expression) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    def.Expression = expression;
    WithDriver([&](TTableDriver& d) { d.AddIndex(def); });
    if (Active()) IndexDefs().Assign(Driver()->IndexDefs());
}

void TTable::DeleteIndex(const std::string& name) {
    WithDriver([&](TTableDriver& d) { d.DeleteIndex(name); });
    if (SameTextNoCase(m_indexName, name)) m_indexName.clear();
    if (Active()) IndexDefs().Assign(Driver()->IndexDefs());
}

int64_t TTable::LastAutoInc() {
    int64_t value = 0;
    WithDriver([&](TTableDriver& d) { value = d.LastAutoInc(); });
    return value;
}

void TTable::SetLastAutoInc(int64_t value) {
    WithDriver([&](TTableDriver& d) { d.SetLastAutoInc(value); });
}

void TTable::SwitchAutoInc(const std::string& field, bool on) {
    WithDriver([&](TTableDriver& d) {
        const auto& defs = d.FieldDefs();
        const auto it = std::find_if(defs.begin(), defs.end(), [&](const TFieldDef& f) { return SameTextNoCase(f.Name, field); });
        if (it == defs.end()) throw EDBEngineError(kErrInvalidRequest, "Field '" + field + "' not found");
        d.SwitchAutoInc(static_cast<int>(it - defs.begin()), on);
    });
    if (Active()) FieldDefs().Assign(Driver()->FieldDefs());
}

std::string TTable::ValidityBeyondRequired() {
    std::string path;
    WithDriver([&](TTableDriver& d) { path = d.ValidityBeyondRequired(); });
    return path;
}

bool TTable::FillByBlocks(TTable& source, bool ordered, const std::function<void(int64_t records)>& progress) {
    CheckActive();
    source.CheckActive();
    bool filled = false;
    Resync([&] { filled = Driver()->FillByBlocks(*source.Driver(), ordered, progress); });
    return filled;
}

TCursorProps TTable::CursorProps() const {
    CheckActive();
    return Driver()->CursorProps();
}

std::vector<TRintDesc> TTable::RintDescs() const {
    CheckActive();
    return Driver()->RintDescs();
}

bool TTable::CanModify() const { return TDataSet::CanModify() && !m_readOnly; }

}  // namespace korvex
