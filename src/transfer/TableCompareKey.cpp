// The key-field rules of table compare and applying a compare result to the source.
#include "engine/DataSet.h"
#include "engine/Field.h"
#include "engine/MemTable.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "transfer/ChangeApply.h"
#include "transfer/ChangeScriptText.h"
#include "transfer/TableCompare.h"

namespace korvex {

namespace {

const char* const kNeedOneKey = "Tables must have 1 (same) key field !";

bool InSomeIndex(TDataSet& ds, const std::string& field) {
    for (const TIndexDef& def : ds.IndexDefs()) {
        std::string rest = def.Fields + ";";
        for (size_t at = rest.find(';'); at != std::string::npos; at = rest.find(';')) {
            if (ds.FindField(rest.substr(0, at)) == ds.FindField(field)) return true;
            rest.erase(0, at + 1);
        }
    }
    return false;
}

// The single field of the primary index, else the first field when it is indexed and the
// table can be ordered by it; "" when there is no such key. A compound key is an error.
std::string TableKey(TCompareSide side) {
    TDataSet& ds = *side.DataSet;
    for (const TIndexDef& def : ds.IndexDefs()) {
        if (!def.Options.Contains(TIndexOption::ixPrimary)) continue;
        if (def.Fields.find(';') != std::string::npos) throw Exception(kNeedOneKey);
        return def.Fields;
    }
    if (ds.FieldCount() == 0) return "";
    const std::string first = ds.Fields(0).FieldName();
    if (!InSomeIndex(ds, first)) return "";
    try {
        SetKeyOrder(side, first);
    } catch (const Exception&) {
        return "";
    }
    return first;
}

}  // namespace

TCompareKeyChoice ChooseCompareKey(TCompareSide source, TCompareSide destination) {
    TCompareKeyChoice choice;
    if (source.IsTable) {
        choice.Key = TableKey(source);
        if (choice.Key.empty()) throw Exception(kNeedOneKey);
        return choice;
    }
    if (destination.IsTable) {
        const std::string key = TableKey(destination);
        if (key.empty()) throw Exception(kNeedOneKey);
        if (TField* f = source.DataSet->FindField(key)) {
            choice.Key = f->FieldName();
            return choice;
        }
    }
    choice.Candidates = PairedFieldNames(*source.DataSet, *destination.DataSet);
    if (choice.Candidates.empty()) throw Exception("Tables are completely different!");
    if (source.DataSet->FieldCount() > 0) choice.Preselected = source.DataSet->Fields(0).FieldName();
    return choice;
}

void SetKeyOrder(TCompareSide side, const std::string& key) {
    if (!side.IsTable) return;
    if (auto* table = dynamic_cast<TTable*>(side.DataSet)) return table->SetIndexFieldNames(key);
    if (auto* mem = dynamic_cast<TMemTable*>(side.DataSet)) {
        const TIndexDef* def = mem->IndexDefs().FindForFields(key);
        if (!def) throw Exception("No index on the field " + key);
        mem->SetIndexName(def->Name);
    }
}

int ApplyCompareResult(TDataSet& source, TField& keyField, std::string& script) {
    size_t done = 0;  // bytes of the script applied (or skipped) so far
    int applied = 0;
    try {
        while (done < script.size()) {
            size_t end = done;
            std::string record;
            do {  // one line, or as many as a record whose quoted values hold line breaks needs
                size_t eol = script.find_first_of("\r\n", end);
                if (eol == std::string::npos) eol = script.size();
                record += (record.empty() ? "" : "\r\n") + script.substr(end, eol - end);
                end = eol;
                if (end < script.size() && script[end] == '\r') ++end;
                if (end < script.size() && script[end] == '\n') ++end;
            } while (end < script.size() && std::string_view("+*!").find(record[0]) != std::string_view::npos &&
                     !CsnvRecordComplete(record));
            if (!record.empty() && ApplyChangeLine(source, record, keyField).Applied) ++applied;
            done = end;
        }
    } catch (...) {
        script.erase(0, done);
        throw;
    }
    script.clear();
    return applied;
}

}  // namespace korvex
