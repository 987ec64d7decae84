#include "transfer/TableCompare.h"

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/Field.h"
#include "engine/ValueOps.h"
#include "foundation/Stream.h"
#include "foundation/TextUtil.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

namespace {

struct TFieldPair {
    TField* Source;
    TField* Destination;
};

std::vector<TFieldPair> PairFields(TDataSet& source, TDataSet& destination) {
    std::vector<TFieldPair> pairs;
    for (int i = 0; i < source.FieldCount(); ++i)
        if (TField* d = destination.FindField(source.Fields(i).FieldName()))
            pairs.push_back({&source.Fields(i), d});
    return pairs;
}

bool IsDateKey(TFieldType t) {
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

// Keys compare the way the datasets are ordered: numbers and dates by value, texts without
// regard to letter case.
int CompareKeys(const TField& s, const TField& d) {
    const bool byValue = IsNumericFieldType(s.DataType()) || IsNumericFieldType(d.DataType()) ||
                         (IsDateKey(s.DataType()) && IsDateKey(d.DataType()));
    if (!byValue) return CompareTextNoCase(s.AsString(), d.AsString());
    if (s.IsNull() || d.IsNull()) return static_cast<int>(!s.IsNull()) - static_cast<int>(!d.IsNull());
    if (IsNumericFieldType(s.DataType()) && IsNumericFieldType(d.DataType())) return CompareValues(s.Value(), d.Value());
    if (IsNumericFieldType(s.DataType()) != IsNumericFieldType(d.DataType()))
        return CompareValues(TValue::Float(s.AsFloat()), TValue::Float(d.AsFloat()));
    return CompareValues(TValue::DateTime(s.AsDateTime()), TValue::DateTime(d.AsDateTime()));
}

bool FieldsDiffer(const TField& s, const TField& d) {
    if (s.IsBlob() || d.IsBlob()) return s.AsBytes().size() != d.AsBytes().size();
    if (s.DataType() == TFieldType::ftBoolean || d.DataType() == TFieldType::ftBoolean)
        return s.AsBoolean() != d.AsBoolean();
    return s.AsString() != d.AsString();
}

std::string ValueText(const TField& field) {
    return field.IsBlob() ? CsnvBlobText(field) : CsnvValueText(field);
}

class TCompareWriter {
public:
    explicit TCompareWriter(TStream& output) : m_output(output) {}
    int Count() const { return m_count; }

    void Line(char kind, const TField& key, const std::vector<const TField*>& fields) {
        std::string text = std::string(1, kind) + QuoteText(key.AsString());
        if (kind != '-') {
            text += ": (";
            for (size_t i = 0; i < fields.size(); ++i)
                text += (i ? ", " : "") + fields[i]->FieldName() + "=" + ValueText(*fields[i]);
            text += ")";
        }
        text += "\r\n";
        m_output.WriteBuffer(text.data(), text.size());
        ++m_count;
    }

private:
    TStream& m_output;
    int m_count = 0;
};

std::vector<const TField*> NonNullFields(const TDataSet& d) {
    std::vector<const TField*> out;
    for (int i = 0; i < d.FieldCount(); ++i)
        if (!d.Fields(i).IsNull()) out.push_back(&d.Fields(i));
    return out;
}

std::vector<const TField*> Differences(const std::vector<TFieldPair>& pairs) {
    std::vector<const TField*> out;
    for (const auto& p : pairs)
        if (FieldsDiffer(*p.Source, *p.Destination)) out.push_back(p.Destination);
    return out;
}

}  // namespace

std::vector<std::string> PairedFieldNames(TDataSet& source, TDataSet& destination) {
    std::vector<std::string> names;
    for (const auto& p : PairFields(source, destination)) names.push_back(p.Source->FieldName());
    return names;
}

int CompareTables(TDataSet& source, TDataSet& destination, const std::string& keyFieldName,
                  TStream& output) {
    if (!source.Active()) source.Open();
    if (!destination.Active()) destination.Open();
    const std::vector<TFieldPair> pairs = PairFields(source, destination);
    if (pairs.empty()) return 0;
    TField& sKey = source.FieldByName(keyFieldName);
    TField& dKey = destination.FieldByName(keyFieldName);
    TBookmarkGuard sMark(source), dMark(destination);
    TDisableControlsGuard sControls(source), dControls(destination);
    source.First();
    destination.First();
    TCompareWriter writer(output);
    int64_t steps = 0;
    while (!source.Eof() || !destination.Eof()) {
        const int order = source.Eof() ? 1 : destination.Eof() ? -1 : CompareKeys(sKey, dKey);
        if (order == 0) {
            const auto differing = Differences(pairs);
            if (!differing.empty()) writer.Line('*', dKey, differing);
            source.Next();
            destination.Next();
        } else if (order < 0) {
            writer.Line('-', sKey, {});
            source.Next();
        } else {
            writer.Line('+', dKey, NonNullFields(destination));
            destination.Next();
        }
        StepProgress(source, ++steps);
    }
    return writer.Count();
}

}  // namespace korvex
