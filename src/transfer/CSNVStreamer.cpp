#include "transfer/CSNVStreamer.h"

#include "engine/DataSet.h"
#include "engine/Field.h"
#include "engine/ValueOps.h"
#include "foundation/Stream.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

TCSNVStreamer::TCSNVStreamer(TStream& output, TDataSet& table) : m_output(output), m_table(table) {}

void TCSNVStreamer::BeginChange(const std::string& key) {
    TSnapshot snap;
    snap.Key = key;
    for (int i = 0; i < m_table.FieldCount(); ++i) {
        const TField& f = m_table.Fields(i);
        snap.Fields.push_back({f.FieldName(), f.Value()});
    }
    m_snapshot = std::move(snap);
}

void TCSNVStreamer::Open(char kind, const std::string& key) {
    m_record = std::string(1, kind) + QuoteText(key) + ": (";
    m_open = true;
}

void TCSNVStreamer::WriteField(const TField& field) {
    m_record += field.FieldName() + "=" + CsnvValueText(field) + ", ";
}

void TCSNVStreamer::Close() {
    if (m_record.size() >= 2 && m_record.compare(m_record.size() - 2, 2, ", ") == 0)
        m_record.resize(m_record.size() - 2);
    m_record += m_record.find('(') != std::string::npos ? ")\r\n" : "\r\n";
    m_output.WriteBuffer(m_record.data(), m_record.size());
    m_record.clear();
    m_open = false;
}

// By position while the names agree, by name from the first disagreement on.
const TCSNVStreamer::TSnapshotField* TCSNVStreamer::SnapshotFor(int index, bool& byName) const {
    const auto& fields = m_snapshot->Fields;
    const std::string& name = m_table.Fields(index).FieldName();
    const auto i = static_cast<size_t>(index);
    if (!byName && i < fields.size() && fields[i].Name == name) return &fields[i];
    byName = true;
    for (const auto& f : fields)
        if (SameTextNoCase(f.Name, name)) return &f;
    return nullptr;
}

bool TCSNVStreamer::Changed(const TField& field, const TSnapshotField* before) const {
    if (!before) return true;  // a field the snapshot lacks is written rather than lost
    const TValue& now = field.Value();
    if (field.IsBlob()) return now.AsBytes() != before->Value.AsBytes();
    if (before->Value.IsNull()) return !now.IsNull();
    if (now.IsNull()) return true;
    switch (field.DataType()) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftWideString:
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint: case TFieldType::ftBoolean:
        case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD:
        case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime:
        case TFieldType::ftBytes: case TFieldType::ftVarBytes:
            return CompareValues(now, before->Value) != 0;
        default:
            return false;
    }
}

void TCSNVStreamer::EndChange(const std::string& key) {
    if (!m_snapshot) {
        Open('+', key);
        for (int i = 0; i < m_table.FieldCount(); ++i) WriteField(m_table.Fields(i));
        Close();
        return;
    }
    if (key != m_snapshot->Key) Open('!', m_snapshot->Key);
    bool byName = false;
    for (int i = 0; i < m_table.FieldCount(); ++i) {
        const TField& f = m_table.Fields(i);
        if (!Changed(f, SnapshotFor(i, byName))) continue;
        if (!m_open) Open('*', key);
        WriteField(f);
    }
    if (m_open) Close();
}

void TCSNVStreamer::WriteDeletion(const std::string& key) {
    const std::string line = "-" + QuoteText(key) + "\r\n";
    m_output.WriteBuffer(line.data(), line.size());
}

}  // namespace korvex
