#include "transfer/TableCopy.h"

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "transfer/CopyScript.h"
#include "transfer/RecordWalk.h"

namespace korvex {

namespace {

// Puts a dataset back to closed at the end of the scope when it was closed at the start.
class TKeepClosed {
public:
    explicit TKeepClosed(TDataSet& dataSet) : m_dataSet(dataSet), m_wasOpen(dataSet.Active()) {}
    ~TKeepClosed() {
        try {
            if (!m_wasOpen) m_dataSet.Close();
        } catch (...) {
            // Closing a dataset we only read from loses nothing.
        }
    }
    TKeepClosed(const TKeepClosed&) = delete;
    TKeepClosed& operator=(const TKeepClosed&) = delete;

private:
    TDataSet& m_dataSet;
    bool m_wasOpen;
};

int64_t CopyAll(TDataSet& source, const TCopyTableSimpleInfo& mapping, int64_t limit,
                bool keepPosition) {
    TDisableControlsGuard destControls(*mapping.Destination);
    return ForEachRecord(source, [&](TDataSet&) { CopyRecord(mapping); }, limit, keepPosition);
}

std::vector<TFieldDef> FieldDefsOf(TDataSet& dataSet) {
    if (dataSet.Active()) {
        std::vector<TFieldDef> defs;
        for (int i = 0; i < dataSet.FieldCount(); ++i) defs.push_back(dataSet.Fields(i).Def());
        return defs;
    }
    dataSet.FieldDefs().Update();
    return dataSet.FieldDefs().List();
}

}  // namespace

TCopyTableSimpleInfo BuildCopyMapping(TDataSet& source, TDataSet& dest, std::string_view script) {
    TCopyTableSimpleInfo mapping;
    mapping.Destination = &dest;
    for (const auto& line : ParseCopyScript(script)) {
        TField* destField = dest.FindField(line.Dest);
        if (!destField) continue;
        if (line.IsConstant) {
            mapping.Entries.push_back({nullptr, destField, line.Constant});
        } else if (TField* sourceField = source.FindField(line.Source)) {
            mapping.Entries.push_back({sourceField, destField, std::nullopt});
        }
    }
    return mapping;
}

TCopyTableSimpleInfo PairFields(TDataSet& source, TDataSet& dest, bool byName) {
    TCopyTableSimpleInfo mapping;
    mapping.Destination = &dest;
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField& field = source.Fields(i);
        TField* destField = byName ? dest.FindField(field.FieldName())
                                   : (i < dest.FieldCount() ? &dest.Fields(i) : nullptr);
        if (destField) mapping.Entries.push_back({&field, destField, std::nullopt});
    }
    return mapping;
}

void CopyRecord(const TCopyTableSimpleInfo& mapping) {
    TDataSet& dest = *mapping.Destination;
    dest.Append();
    try {
        for (const auto& entry : mapping.Entries) {
            if (entry.Source)
                entry.Dest->SetValue(entry.Source->Value());
            else if (entry.Constant && !entry.Constant->empty())
                entry.Dest->SetAsString(*entry.Constant);
        }
        dest.Post();
    } catch (...) {
        dest.Cancel();
        throw;
    }
}

void CopyWithScript(TDataSet& source, TDataSet& dest, std::string_view script, bool keepPosition) {
    TKeepClosed sourceState(source);
    source.Open();
    dest.Open();
    const TCopyTableSimpleInfo mapping = BuildCopyMapping(source, dest, script);
    CopyAll(source, mapping, -1, keepPosition);
}

int64_t CopyByFields(TDataSet& source, TDataSet& dest, bool byName, int64_t limit,
                     bool keepPosition) {
    if (!source.Active()) source.Open();
    if (!dest.Active()) dest.Open();
    const TCopyTableSimpleInfo mapping = PairFields(source, dest, byName);
    if (mapping.Entries.empty()) return 0;
    return CopyAll(source, mapping, limit, keepPosition);
}

std::string ProposeCopyScript(TDataSet& source, TDataSet& dest) {
    std::vector<std::string> sourceNames;
    for (const auto& def : FieldDefsOf(source)) sourceNames.push_back(def.Name);
    return ProposeCopyScript(sourceNames, FieldDefsOf(dest));
}

}  // namespace korvex
