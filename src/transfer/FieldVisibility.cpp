// The field visibility and order an export format sets (declared in ExportWriter.h).
#include <string>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "transfer/ExportWriter.h"

namespace korvex {

namespace {

// Sets the visible flag of the listed fields; with reorder each found field takes the next
// position from 0 in list order. "*" sets every field and moves none.
void ApplyList(TDataSet& dataSet, std::string_view list, bool visible, bool reorder) {
    if (list.empty()) return;
    if (list == "*") {
        for (int i = 0; i < dataSet.FieldCount(); ++i) dataSet.Fields(i).SetVisible(visible);
        return;
    }
    int position = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t semi = list.find(';', start);
        if (semi == std::string_view::npos) semi = list.size();
        TField* field = dataSet.FindField(std::string(list.substr(start, semi - start)));
        if (field) {
            field->SetVisible(visible);
            if (reorder) dataSet.MoveField(field->Index(), position++);
        }
        start = semi + 1;
    }
}

}  // namespace

void SetFieldsVisibility(TDataSet& dataSet, bool reorder, std::string_view showList,
                         std::string_view hideList) {
    TDisableControlsGuard controls(dataSet);
    ApplyList(dataSet, hideList, false, reorder);
    ApplyList(dataSet, showList, true, reorder);
}

TExportOptions ApplyExportFormat(TDataSet& dataSet, std::string_view format) {
    const TExportFormat read = ReadExportFormat(format);
    SetFieldsVisibility(dataSet, true, read.Columns.value_or(""), read.Hidden.value_or(""));
    return read.Options;
}

std::string GetVisibleFieldList(const TDataSet& dataSet) {
    std::string list;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        if (!field.Visible()) continue;
        if (!list.empty()) list += ';';
        list += field.FieldName();
    }
    return list;
}

}  // namespace korvex
