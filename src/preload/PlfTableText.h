// The table text inside a Pre-Load item (docs/formats/preload.md, "Table text"): a header
// line "@NAME;NAME…" and one ";"-separated line per record. Writing walks the dataset once;
// reading appends one record per line. Both report each record to `progress`, which answers
// false to stop the walk with EAbort.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TDataSet;
class TField;

using TPlfProgress = std::function<bool(int64_t done)>;

// The value text of the field's current value.
std::string PlfValueText(const TField& field);
// Sets the field from a value text; texts that do not read leave the field unchanged.
void SetFieldFromPlfText(TField& field, std::string_view text);

// The dataset's records as table text. `fieldNames` empty: every field but autoincrement
// fields. Answers "" when no field is left. The position and controls are restored.
std::string TableToPlfText(TDataSet& dataSet, const std::vector<std::string>& fieldNames = {},
                           const TPlfProgress& progress = {});

// Appends the records of a table text to the dataset; false when no header name maps to a
// field that can be written. A record that fails is cancelled and the error propagates
// (records posted before stay).
bool LoadPlfText(TDataSet& dataSet, std::string_view text, const TPlfProgress& progress = {});

}  // namespace korvex
