#include "structure/TableStructure.h"

#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"

#include <charconv>

#include "engine/DataSet.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/StructureTextReader.h"
#include "structure/StructureTextWriter.h"

namespace korvex {

namespace {

// Closes the table at the end of the scope when it was closed at the start.
class TOpenForCall {
public:
    explicit TOpenForCall(TTable& table) : m_table(table), m_wasOpen(table.Active()) {
        if (!m_wasOpen) m_table.Open();
    }
    ~TOpenForCall() {
        try {
            if (!m_wasOpen) m_table.Close();
        } catch (...) {
            // Closing a table we only read from; nothing is lost when it fails.
        }
    }
    TOpenForCall(const TOpenForCall&) = delete;
    TOpenForCall& operator=(const TOpenForCall&) = delete;

private:
    TTable& m_table;
    bool m_wasOpen;
};

void ApplyDisplayText(TField& field, std::string text) {
    const std::string width = TakeHead(text, ';');
    int value = 0;
    auto [end, ec] = std::from_chars(width.data(), width.data() + width.size(), value);
    if (ec == std::errc() && end == width.data() + width.size() && !width.empty())
        field.SetDisplayWidth(value);
    field.SetVisible(TakeHead(text, ';') != "0");
    field.SetDisplayLabel(TakeHead(text, ';'));
    field.SetEditMask(text);
}

const std::string* FindDisplayEntry(const TStringList& display, const std::string& fieldName,
                                    size_t& textStart) {
    for (const auto& entry : display) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos || CompareTextNoCase(entry.substr(0, eq), fieldName) != 0) continue;
        textStart = eq + 1;
        return &entry;
    }
    return nullptr;
}

}  // namespace

std::string WriteFieldLine(const TField& field) {
    TFieldDef def = field.Def();
    def.Required = field.Required();
    const TFieldDisplay display{field.DisplayWidth(), field.Visible(), field.DisplayLabel()};
    return WriteFieldLine(def, &display);
}

bool WriteTableStructure(TDataSet* dataSet, TStringList& lines) {
    if (!dataSet) return false;
    if (dataSet->Active()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            lines.push_back(FieldLineKey(i) + "=" + WriteFieldLine(dataSet->Fields(i)));
    } else {
        dataSet->FieldDefs().Update();
        WriteFieldDefLines(dataSet->FieldDefs().List(), lines);
    }
    if (auto* table = dynamic_cast<TTable*>(dataSet)) {
        table->IndexDefs().Update();
        WriteIndexLines(table->IndexDefs().List(), lines);
        WriteIntegrityLines(*table, &lines);
    }
    return true;
}

int WriteIntegrityLines(TTable& table, TStringList* lines) {
    std::vector<TRintDesc> links;
    try {
        TOpenForCall open(table);
        links = table.RintDescs();
    } catch (const Exception&) {
        return 0;
    }
    for (size_t i = 0; i < links.size(); ++i) {
        const int number = links[i].LinkNumber > 0 ? links[i].LinkNumber : static_cast<int>(i) + 1;
        if (lines) lines->push_back(WriteIntegrityLine(number, links[i]));
    }
    return static_cast<int>(links.size());
}

bool ParseStructureDefinition(std::string_view name, std::string_view text, TTable& table,
                              TStringList* display, bool withIndexes) {
    table.Close();
    TStructureDefs defs;
    if (!withIndexes) defs.IndexDefs = table.IndexDefs().List();
    const bool found = ParseStructureDefinition(name, text, defs, display, withIndexes);
    table.FieldDefs().Assign(std::move(defs.FieldDefs));
    if (withIndexes) table.IndexDefs().Assign(std::move(defs.IndexDefs));
    return found;
}

void ParseIndexLine(TTable& table, std::string_view value, bool addToTable) {
    TIndexDef def = ParseIndexLine(value);
    if (addToTable)
        table.AddIndex(def.Name, def.Fields, def.Options, def.Expression);
    else
        table.IndexDefs().Add(std::move(def));
}

void ApplyFieldDisplayInfo(TDataSet& dataSet, const TStringList& display) {
    if (display.empty()) return;
    size_t applied = 0;
    for (int i = 0; i < dataSet.FieldCount() && applied < display.size(); ++i) {
        TField& field = dataSet.Fields(i);
        size_t textStart = 0;
        const std::string* entry = FindDisplayEntry(display, field.FieldName(), textStart);
        if (!entry) continue;
        ApplyDisplayText(field, entry->substr(textStart));
        ++applied;
    }
}

}  // namespace korvex
