// The translation the key swap manager applies while running a change script: keys through
// the key map (done by RunChangeScript) and the values of chosen other fields through one
// swap list per field. The manager form supplies the lists and the per-line confirmation;
// everything else happens here, without a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "transfer/ChangeScriptRunner.h"

namespace korvex {

class TDataSet;
class TStream;

// Swap lines of one field: OLD=NEW or "OLD"="NEW".
struct TFieldSwapList {
    std::string Field;
    std::vector<std::string> Lines;
};

// The line with the values of the listed fields translated ("+", "*" and "!" lines only;
// other lines come back unchanged).
std::string SwapOtherFields(const std::string& line, const std::vector<TFieldSwapList>& swaps);

// Adds the lines of `edited` that the key map does not hold yet (the user's edits of the key
// swaps during a run).
void MergeKeySwaps(std::vector<std::string>& keyMap, const std::vector<std::string>& edited);

struct TKeySwapSettings {
    std::vector<TFieldSwapList> OtherFields;
    // With "confirm every line": shows the line, which the user may edit; false skips it.
    // Throws EAbort to end the run.
    std::function<bool(std::string& line)> ConfirmLine;
    // Called before each line; throws EAbort when the user asked to abort.
    std::function<void()> CheckAbort;
    // The key swap lines when the user edited them since the last call, else nullopt.
    std::function<std::optional<std::vector<std::string>>()> TakeEditedKeySwaps;
};

// The confirm hook the manager gives RunChangeScript; edited key swaps join `keyMap`, which
// must outlive the hook.
std::function<bool(TDataSet&, std::string&)> MakeKeySwapConfirm(TKeySwapSettings settings,
                                                                std::vector<std::string>& keyMap);

// Runs the script as the manager's OK does: additions and deletions allowed, the key map
// extended by the run. Answers the number of lines applied.
int RunKeySwap(TDataSet& table, TStream& script, std::vector<std::string>& keyMap,
               const std::string& keyField, const TKeySwapSettings& settings);

}  // namespace korvex
