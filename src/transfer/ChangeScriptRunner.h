// RunChangeScript: applies a whole change script to a dataset line by line, renaming keys
// through a key map on the way (docs/formats/csnv.md, "Key map"). Records that span several
// lines are joined first. A confirm hook may change or skip each line; an ask hook (the
// window's Shift-key question) may skip a line or stop the run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class TDataSet;
class TStream;

enum class TLineAnswer { Apply, Skip, Stop };

struct TChangeScriptOptions {
    std::string KeyFieldName;     // "" = the first field; an unknown name is an error
    bool AllowAdditions = true;
    bool AllowDeletions = true;
    // Sees each line before it is applied and may change it; false skips the line.
    std::function<bool(TDataSet&, std::string& line)> Confirm;
    // Asked after Confirm; Stop ends the run.
    std::function<TLineAnswer(const std::string& line)> Ask;
};

// Applies the script from the stream's position and answers the number of lines applied.
// `keyMap` holds lines "OLD"="NEW" (either side may be quoted) and receives the renamings
// the run causes. Nothing happens unless the dataset is open.
int RunChangeScript(TDataSet& dataSet, TStream& script, std::vector<std::string>& keyMap,
                    const TChangeScriptOptions& options);

// The new key for `key` in the key map, when a line maps the quoted key.
std::optional<std::string> MapKey(const std::vector<std::string>& keyMap, const std::string& key);

}  // namespace korvex
