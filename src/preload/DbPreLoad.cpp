#include "preload/DbPreLoad.h"

#include "preload/PlfItemName.h"

namespace korvex {

void TDbPreLoadWriter::AddTable(const std::string& tableFileName, TDataSet& dataSet,
                                const std::vector<std::string>& fieldNames,
                                const TPlfProgress& progress) {
    const std::string text = TableToPlfText(dataSet, fieldNames, progress);
    if (text.empty()) return;
    AddItem(TableItemName(tableFileName), text, 0);
}

bool TDbPreLoadReader::LoadTable(const std::string& tableFileName, TDataSet& dataSet,
                                 const TPlfProgress& progress) {
    const int i = IndexOf(TableItemName(tableFileName));
    if (i < 0) return false;
    const auto stream = GetItemStream(i);
    if (!stream || stream->Size() == 0) return false;
    return LoadPlfText(dataSet, stream->ReadAll(), progress);
}

}  // namespace korvex
