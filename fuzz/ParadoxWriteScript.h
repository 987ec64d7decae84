// Writes of the Paradox fuzz targets: a script of fuzzed bytes becomes inserts, updates,
// deletes, seeks, orders and flushes on an open table, with values drawn from pieces that
// matter to the weighted sort orders (pairs such as "ch" and "cs", expansions such as a umlaut
// and sharp s, letters in both cases). The script can also describe a new table: its sort
// order, Alpha key, secondary indexes (case-insensitive, descending, unique) and block size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TableFormat.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxSortOrders.h"

namespace korvex::fuzz {

// The fuzzed bytes, read front to back; zeros once they run out.
class TScript {
public:
    TScript(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int Int16() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// An Alpha value of at most `size` bytes, made of pieces the collations treat specially.
inline std::string FuzzText(TScript& s, int size) {
    static const char* const kPieces[] = {
        "a", "A", "b", "B", "c", "C", "ch", "CH", "Ch", "cs", "CS", "Cs", "d", "e", "E", "\xE9",
        "\xC9", "\xE4", "\xC4", "ss", "SS", "\xDF", "y", "Y", "\xFF", "ll", "LL", "n", "\xF1",
        "\xD1", " ", "0", "9", "-", "z", "Z", "\x8A", "\x9A", "dz", "DZ", "\xFE", "\xDE", "o", "\xF6",
        "\xD6", "u", "\xFC", "\xE1", "\xC1", "s", "S", "l", "\xE5", "\xC5", "i", "I", "\xC8", "\xE8"};
    constexpr int kCount = sizeof(kPieces) / sizeof(kPieces[0]);
    std::string text;
    const int pieces = s.Byte() % 6;
    for (int i = 0; i < pieces; ++i) {
        const uint8_t b = s.Byte();
        if (b >= 0xF0) text += static_cast<char>(s.Byte() | 1);  // any byte but NUL
        else text += kPieces[b % kCount];
    }
    if (static_cast<int>(text.size()) > size) text.resize(static_cast<size_t>(size));
    return text;
}

// A value of the field's kind; sometimes null.
inline TValue FuzzValue(TScript& s, const TFieldDef& def) {
    const uint8_t pick = s.Byte();
    if (pick % 13 == 0) return TValue();
    switch (def.DataType) {
    case TFieldType::ftString: return TValue::Text(FuzzText(s, def.Size));
    case TFieldType::ftSmallint: return TValue::Integer(s.Int16() % 32767);
    case TFieldType::ftInteger: return TValue::Integer(s.Int16() * 65537);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return TValue::Float(s.Int16() / 4.0);
    case TFieldType::ftBCD: return TValue::Decimal(std::to_string(s.Int16()));
    case TFieldType::ftDate: return TValue::Date(700000 + s.Int16());
    case TFieldType::ftTime: return TValue::Time((s.Int16() & 0x7FFF) * 1000);
    case TFieldType::ftDateTime: return TValue::DateTime(int64_t{700000 + s.Int16()} * 86400000);
    case TFieldType::ftBoolean: return TValue::Boolean(pick & 1);
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo: return TValue::Text(std::string(s.Byte() * 40u, 'm'));
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftTypedBinary: return TValue::Bytes(std::string(s.Byte() * 40u, 'b'));
    case TFieldType::ftBytes: return TValue::Bytes(std::string(static_cast<size_t>(def.Size), static_cast<char>(pick)));
    default: return TValue();  // autoincrement and kinds we leave to the driver
    }
}

// A table of our own making: the sort order, key, indexes and block size come from the
// script. Returns false when the engine refused the definition.
inline bool CreateFuzzTable(TScript& s, const std::string& db, const std::string& password) {
    namespace so = px_sort_orders;
    const uint8_t order = s.Byte();
    const uint8_t shape = s.Byte();
    const uint8_t indexes = s.Byte();
    const uint8_t sizes = s.Byte();
    TCreateTableOptions options;
    options.Password = password;
    options.BlockSize = (shape >> 4) % 3 == 0 ? 1 : (shape >> 4) % 3 == 1 ? 2 : 4;
    if (order % 24 == 0) options.SortOrder = "ascii";
    else if (order % 24 == 1) options.SortOrder = "DBWINUS0";
    else {
        const auto& data = so::kSortOrders[(order % 24 - 2) % so::kSortOrderCount];
        options.SortOrder = data.name;
        options.CodePage = data.codePage;
    }
    const bool twoKeys = shape & 1;
    std::vector<TFieldDef> fields;
    auto add = [&](const char* name, TFieldType type, int size) {
        TFieldDef def;
        def.Name = name;
        def.DataType = type;
        def.Size = size;
        fields.push_back(def);
    };
    add("Code", TFieldType::ftString, 1 + sizes % 12);
    if (twoKeys) add("Part", (shape & 2) ? TFieldType::ftString : TFieldType::ftSmallint, (shape & 2) ? 3 : 0);
    add("Name", TFieldType::ftString, 1 + (sizes >> 4) % 10);
    add("Num", (shape & 4) ? TFieldType::ftInteger : TFieldType::ftSmallint, 0);
    if (shape & 8) add("Note", TFieldType::ftMemo, 10);
    std::vector<TIndexDef> defs(1);
    defs[0].Fields = twoKeys ? "Code;Part" : "Code";
    defs[0].Options = {TIndexOption::ixPrimary};
    auto index = [&](const char* name, const char* on, TIndexOptions with) {
        TIndexDef def;
        def.Name = name;
        def.Fields = on;
        def.Options = with;
        defs.push_back(def);
    };
    using O = TIndexOption;
    if (indexes & 1) index("Name", "Name", {});
    if (indexes & 2) index("Folded", "Name", {O::ixCaseInsensitive});
    if (indexes & 4) index("Down", "Name", {O::ixDescending});
    if (indexes & 8) index("DownFolded", "Name;Num", {O::ixCaseInsensitive, O::ixDescending});
    if (indexes & 16) index("NameNum", "Name;Num", {});
    if (indexes & 32) index("Num", "Num", {});
    if (indexes & 64) index("Once", "Name;Num", {O::ixUnique, O::ixCaseInsensitive});  // makes the table level 7
    try {
        ParadoxTableFormat().Create(db, fields, defs, options);
        return true;
    } catch (const EDBEngineError&) {
        return false;
    }
}

// The positions of an index's fields (names separated by ";") among the table's fields.
inline std::vector<size_t> IndexFieldPositions(const std::vector<TFieldDef>& fields, const std::string& names) {
    std::vector<size_t> positions;
    for (size_t start = 0; start < names.size();) {
        const size_t semi = std::min(names.find(';', start), names.size());
        const std::string name = names.substr(start, semi - start);
        for (size_t f = 0; f < fields.size(); ++f)
            if (fields[f].Name == name) positions.push_back(f);
        start = semi + 1;
    }
    return positions;
}

// The fields of the named index ("" = the primary key).
inline std::vector<size_t> OrderFields(const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& defs,
                                       const std::string& order) {
    for (const auto& def : defs)
        if (order.empty() ? def.Options.Contains(TIndexOption::ixPrimary) : def.Name == order)
            return IndexFieldPositions(fields, def.Fields);
    return {};
}

// Inserts up to 8 * (count % 16 + 1) records whose values come from a generator seeded by `seed`;
// key violations and other refused posts are skipped.
inline void BulkInsert(TTableDriver& table, uint8_t count, uint8_t seed) {
    const int records = 8 * (count % 16 + 1);
    std::vector<uint8_t> bytes(64u * static_cast<size_t>(records));
    uint32_t state = 0x9E3779B9u ^ seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    TScript values(bytes.data(), bytes.size());
    const auto& fields = table.FieldDefs();
    TRecord record(fields.size());
    for (int i = 0; i < records && !values.Done(); ++i) {
        for (size_t f = 0; f < fields.size(); ++f) record[f] = FuzzValue(values, fields[f]);
        try {
            table.InsertRecord(record);
        } catch (const EDBEngineError&) {
        }
    }
}

// Runs the script on the table: each step one write, seek, order or flush. Engine errors
// (key violations, read-only tables, damaged files) end only that step.
inline void RunWriteScript(TScript& s, TTableDriver& table) {
    const auto& fields = table.FieldDefs();
    const auto defs = table.IndexDefs();
    TRecord record;
    auto position = [&](uint8_t b) { return table.RecordCount() > 0 ? int64_t{b} * 7 % table.RecordCount() : -1; };
    for (int step = 0; step < 400 && !s.Done(); ++step) {
        const uint8_t op = s.Byte();
        try {
            switch (op % 8) {
            case 0:
            case 1: {  // insert a new record, or one like an existing record with some fields changed
                const int64_t like = op % 8 == 1 ? position(s.Byte()) : -1;
                if (like >= 0) table.ReadRecord(like, record);
                else record.assign(fields.size(), TValue());
                const uint8_t change = like >= 0 ? s.Byte() : 0xFF;
                for (size_t f = 0; f < fields.size(); ++f)
                    if (change & (1u << (f % 8))) record[f] = FuzzValue(s, fields[f]);
                table.InsertRecord(record);
                break;
            }
            case 2: {  // update some fields, the key among them
                const int64_t pos = position(s.Byte());
                if (pos < 0) break;
                table.ReadRecord(pos, record);
                const uint8_t change = s.Byte();
                for (size_t f = 0; f < fields.size(); ++f)
                    if (change & (1u << (f % 8))) record[f] = FuzzValue(s, fields[f]);
                table.UpdateRecord(pos, record);
                break;
            }
            case 3: {
                const int64_t pos = position(s.Byte());
                if (pos >= 0) table.DeleteRecord(pos);
                break;
            }
            case 4: {  // order by an index, or by the key
                const uint8_t which = s.Byte() % (defs.size() + 1);
                table.SetOrder(which == defs.size() ? std::string() : defs[which].Name);
                break;
            }
            case 5: {  // seek a fuzzed key, or an existing record's, maybe only its leading fields
                const auto on = OrderFields(fields, defs, table.Order());
                if (on.empty()) break;
                const int64_t pos = (op & 8) ? position(s.Byte()) : -1;
                if (pos >= 0) table.ReadRecord(pos, record);
                TRecord key;
                const size_t n = 1 + s.Byte() % on.size();
                for (size_t i = 0; i < n; ++i) key.push_back(pos >= 0 ? record[on[i]] : FuzzValue(s, fields[on[i]]));
                table.SeekKey(key);
                break;
            }
            case 6: table.Flush(); break;
            case 7:
                if (op & 8) {  // many inserts at once: enough records to split blocks
                    BulkInsert(table, s.Byte(), s.Byte());
                    break;
                }
                [[fallthrough]];
            default: {  // read a few records in the current order
                const int64_t pos = position(s.Byte());
                for (int64_t p = pos; p >= 0 && p < pos + 8 && p < table.RecordCount(); ++p) table.ReadRecord(p, record);
                break;
            }
            }
        } catch (const EDBEngineError&) {
        }
    }
}

}  // namespace korvex::fuzz
