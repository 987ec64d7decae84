#include "SqlTestTables.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/EngineError.h"

namespace korvex::test {

namespace {

int Compare(const TValue& a, const TValue& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
    if (a.Kind() == TValueKind::Text || a.Kind() == TValueKind::Bytes) return a.AsBytes().compare(b.AsBytes());
    auto num = [](const TValue& v) {
        return v.Kind() == TValueKind::Float     ? v.AsFloat()
               : v.Kind() == TValueKind::Decimal ? std::strtod(v.AsBytes().c_str(), nullptr)
                                                 : static_cast<double>(v.AsInteger());
    };
    return num(a) < num(b) ? -1 : num(a) > num(b);
}

std::vector<int> FieldNumbers(const TTestTableData& d, const std::string& fields) {
    std::vector<int> out;
    size_t start = 0;
    while (start <= fields.size()) {
        const size_t end = std::min(fields.find(';', start), fields.size());
        const std::string name = fields.substr(start, end - start);
        for (size_t i = 0; i < d.Fields.size(); ++i)
            if (d.Fields[i].Name == name) out.push_back(static_cast<int>(i));
        start = end + 1;
    }
    return out;
}

class TTestDriver : public TTableDriver {
public:
    TTestDriver(std::shared_ptr<TTestTableData> data, bool readOnly) : m_d(std::move(data)), m_readOnly(readOnly) {
        SetOrder("");
    }
    TCursorProps CursorProps() const override { return {"TEST", 1, 0, m_d->CodePage, m_readOnly, "", ""}; }
    const std::vector<TFieldDef>& FieldDefs() const override { return m_d->Fields; }
    std::vector<TIndexDef> IndexDefs() const override { return m_d->Indexes; }
    int64_t RecordCount() override { return static_cast<int64_t>(m_d->Rows.size()); }
    void ReadRecord(int64_t pos, TRecord& out) override {
        ++m_d->Reads;
        out = m_d->Rows.at(m_perm.at(static_cast<size_t>(pos))).second;
    }
    std::string Bookmark(int64_t pos) override {
        return std::to_string(m_d->Rows.at(m_perm.at(static_cast<size_t>(pos))).first);
    }
    std::optional<int64_t> PositionOf(const std::string& bookmark) override {
        for (size_t p = 0; p < m_perm.size(); ++p)
            if (std::to_string(m_d->Rows[m_perm[p]].first) == bookmark) return static_cast<int64_t>(p);
        return std::nullopt;
    }
    int64_t InsertRecord(const TRecord& record) override {
        Check(record, -1);
        const int64_t id = m_d->NextId++;
        TRecord r = record;
        r.resize(m_d->Fields.size());
        for (size_t i = 0; i < r.size(); ++i)
            if (m_d->Fields[i].DataType == TFieldType::ftAutoInc && r[i].IsNull()) r[i] = TValue::Integer(id);
        m_d->Rows.emplace_back(id, r);
        SetOrder(m_order);
        return *PositionOf(std::to_string(id));
    }
    int64_t UpdateRecord(int64_t pos, const TRecord& record) override {
        const size_t row = m_perm.at(static_cast<size_t>(pos));
        Check(record, static_cast<int64_t>(row));
        m_d->Rows[row].second = record;
        const int64_t id = m_d->Rows[row].first;
        SetOrder(m_order);
        return *PositionOf(std::to_string(id));
    }
    void DeleteRecord(int64_t pos) override {
        if (m_readOnly) throw EDBEngineError(kErrReadOnly, "read-only");
        m_d->Rows.erase(m_d->Rows.begin() + static_cast<long>(m_perm.at(static_cast<size_t>(pos))));
        SetOrder(m_order);
    }
    void EmptyTable() override { m_d->Rows.clear(), SetOrder(m_order); }
    void SetOrder(const std::string& indexName) override {
        m_order = indexName;
        m_key.clear();
        for (const auto& ix : m_d->Indexes)
            if (ix.Name == indexName) m_key = FieldNumbers(*m_d, ix.Fields);
        m_perm.resize(m_d->Rows.size());
        for (size_t i = 0; i < m_perm.size(); ++i) m_perm[i] = i;
        std::stable_sort(m_perm.begin(), m_perm.end(), [&](size_t a, size_t b) { return KeyCompare(a, b) < 0; });
    }
    std::string Order() const override { return m_order; }
    std::optional<int64_t> SeekKey(const TRecord& key) override {
        if (m_key.empty()) return std::nullopt;
        ++m_d->Seeks;
        auto it = std::partition_point(m_perm.begin(), m_perm.end(), [&](size_t row) {
            for (size_t k = 0; k < key.size() && k < m_key.size(); ++k) {
                const int c = Compare(m_d->Rows[row].second[static_cast<size_t>(m_key[k])], key[k]);
                if (c != 0) return c < 0;
            }
            return false;
        });
        return static_cast<int64_t>(it - m_perm.begin());
    }
    void AddIndex(const TIndexDef& def) override { m_d->Indexes.push_back(def); }
    void DeleteIndex(const std::string& name) override {
        auto it = std::find_if(m_d->Indexes.begin(), m_d->Indexes.end(), [&](const TIndexDef& i) { return i.Name == name; });
        if (it == m_d->Indexes.end()) throw EDBEngineError(kErrFileNotFound, "No index " + name);
        m_d->Indexes.erase(it);
    }
    void Pack() override {}

private:
    int KeyCompare(size_t a, size_t b) const {
        for (int k : m_key) {
            const int c = Compare(m_d->Rows[a].second[static_cast<size_t>(k)], m_d->Rows[b].second[static_cast<size_t>(k)]);
            if (c != 0) return c;
        }
        return 0;
    }
    // Read-only, required fields and unique keys, as a real driver refuses them.
    void Check(const TRecord& r, int64_t self) const {
        if (m_readOnly) throw EDBEngineError(kErrReadOnly, "read-only");
        for (size_t i = 0; i < m_d->Fields.size() && i < r.size(); ++i)
            if (m_d->Fields[i].Required && r[i].IsNull())
                throw EDBEngineError(kErrRequiredField, "Field value required: " + m_d->Fields[i].Name);
        for (const auto& ix : m_d->Indexes) {
            if (!ix.Options.Contains(TIndexOption::ixUnique)) continue;
            const auto fields = FieldNumbers(*m_d, ix.Fields);
            for (size_t row = 0; row < m_d->Rows.size(); ++row) {
                if (static_cast<int64_t>(row) == self) continue;
                bool same = true;
                for (int f : fields) same = same && Compare(m_d->Rows[row].second[static_cast<size_t>(f)], r[static_cast<size_t>(f)]) == 0;
                if (same) throw EDBEngineError(kErrKeyViolation, "Key violation");
            }
        }
    }

    std::shared_ptr<TTestTableData> m_d;
    bool m_readOnly;
    std::string m_order;
    std::vector<int> m_key;
    std::vector<size_t> m_perm;
};

TTableFormat Format(const std::string& type, const std::string& ext) {
    TTableFormat f;
    f.TableType = type;
    f.DefaultExtension = ext;
    f.Extensions = {ext};
    f.Open = [](const std::string& path, const TOpenOptions& o) -> std::unique_ptr<TTableDriver> {
        auto it = TestTables().find(path);
        if (it == TestTables().end()) throw EDBEngineError(kErrFileNotFound, "No file " + path);
        return std::make_unique<TTestDriver>(it->second, o.ReadOnly);
    };
    f.Create = [](const std::string& path, const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes,
                  const TCreateTableOptions& options) {
        auto d = std::make_shared<TTestTableData>();
        if (options.CodePage) d->CodePage = options.CodePage;
        d->Fields = fields;
        d->Indexes = indexes;
        TestTables()[path] = d;
        std::ofstream(path).put('\n');
    };
    f.Delete = [](const std::string& path) {
        TestTables().erase(path);
        std::filesystem::remove(path);
    };
    f.Rename = [](const std::string&, const std::string&) {};
    return f;
}

}  // namespace

std::map<std::string, std::shared_ptr<TTestTableData>>& TestTables() {
    static std::map<std::string, std::shared_ptr<TTestTableData>> tables;
    return tables;
}

std::vector<TTableFormat> TestFormats() { return {Format("PARADOX", ".db"), Format("DBASE", ".dbf")}; }

std::shared_ptr<TTestTableData> MakeTestTable(const std::string& path, std::vector<TFieldDef> fields,
                                              std::vector<TIndexDef> indexes, const std::vector<TRecord>& rows) {
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = static_cast<int>(i + 1);
    const auto formats = TestFormats();
    formats[path.size() > 4 && path.substr(path.size() - 4) == ".dbf" ? 1 : 0].Create(path, fields, indexes, {});
    auto data = TestTables().at(path);
    for (const auto& r : rows) data->Rows.emplace_back(data->NextId++, r);
    return data;
}

TFieldDef Field(const std::string& name, TFieldType type, int size, int precision) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    f.Precision = precision;
    return f;
}

}  // namespace korvex::test
