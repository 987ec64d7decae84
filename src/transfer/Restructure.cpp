#include "transfer/Restructure.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/TableFormat.h"
#include "engine/TableSwap.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"
#include "structure/IndexFiles.h"
#include "structure/IndexReplacement.h"
#include "structure/SerialField.h"
#include "structure/StructureCompare.h"
#include "structure/StructureTextReader.h"
#include "structure/TableFromDefinition.h"
#include "structure/TableStateGuard.h"
#include "structure/TableStructure.h"
#include "transfer/ProgressHook.h"
#include "transfer/TableCopy.h"

namespace korvex {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kFieldFlags = cfFieldsAdded | cfFieldsRemoved | cfFieldsSkipped | cfFieldsChanged;

// No directory entry of any kind has the path's name with another extension, and no table
// of a format that is not kept in files has the path.
bool IsNameFree(const std::string& path) {
    const std::string stem = StemName(path);
    std::error_code ec;
    for (fs::directory_iterator it(DirName(path).empty() ? "." : DirName(path), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (SameAsciiNoCase(StemName(it->path().filename().string()), stem)) return false;
    }
    const TTableFormat* format = FindTableFormat(Extension(path));
    return !(format && format->Exists && format->Exists(path));
}

bool TableFileExists(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    const TTableFormat* format = FindTableFormat(Extension(path));
    return format && format->Exists && format->Exists(path);
}

std::string OwnTablePath(TTable& table) {
    std::string path = table.TablePath();
    SetTableFileExtension(path, table.TableType(), table.TableName());
    return path;
}

// Closes the work table and removes every file and table of its NEW_ name, temporary files
// of the engine's writes ("NEW_T.px.tmp") included; errors ignored. The name was free when
// chosen, so whatever bears it is ours. A work table that cannot be closed (its last writes
// fail) is released first all the same, so nothing it writes on the way comes after the sweep.
void DeleteWorkFiles(std::unique_ptr<TTable>& work, const std::string& workPath, const TRestructureSteps& steps) {
    try {
        work->Close();
        steps.DeleteTable(*work);
    } catch (...) {
        // Whatever is left is swept below.
    }
    if (work->Active()) work = std::make_unique<TTable>();
    const std::string prefix = StemName(workPath) + ".";
    std::error_code ec;
    for (fs::directory_iterator it(DirName(workPath), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code removeEc;
        if (name.size() >= prefix.size() && SameAsciiNoCase(std::string_view(name).substr(0, prefix.size()), prefix))
            fs::remove(it->path(), removeEc);
    }
}

bool IsParadoxTable(const TTable& table, const std::string& path) {
    return SameAsciiNoCase(table.TableType(), "PARADOX") ||
           (table.TableType().empty() && SameAsciiNoCase(Extension(path), ".db"));
}

TStringList LostFields(TTable& table, TTable& work) {
    TStringList lost;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (!work.FindField(table.Fields(i).FieldName())) lost.push_back(table.Fields(i).FieldName());
    return lost;
}

// A full rebuild: the work table under NEW_, filled from the table, swapped in through OLD_.
class TRebuild {
public:
    TRebuild(TTable& table, std::string path, const TRestructureSteps& steps, std::string& text)
        : m_table(table), m_path(std::move(path)), m_steps(steps), m_text(text) {}

    int Run(std::string_view section, std::string_view text, const TConfirmFieldLoss& confirm) {
        // The swap renames the table; a table that may not be renamed is refused before any
        // work table is made.
        try {
            if (const auto& check = m_table.Format().CheckRename) check(m_table.TablePath());
        } catch (const Exception& e) {
            m_text = std::string("Error renaming old table: ") + e.what();
            return rsFailed;
        }
        ChooseWorkNames();
        m_work->SetDatabaseName(DirName(m_newPath));
        m_work->SetTableName(BaseName(m_newPath));
        m_work->SetTableType(m_table.TableType());
        // The table's session: the folder may be open only through its net-control folder.
        m_work->SetSessionName(m_table.SessionName());
        // The records keep their text bytes, so the new table names the same code page.
        m_work->CreateOptions().CodePage = m_table.CursorProps().CodePage;
        // and keeps its sort order, which other programs expect its keys and indexes in.
        m_work->CreateOptions().SortOrder = m_table.CursorProps().SortOrder;
        // The work table is ours alone until the swap: written through the engine's cache.
        m_work->SetExclusive(true);
        ParseStructureDefinition(section, text, *m_work, nullptr, true);
        DropIndexesOfDroppedFields();
        try {
            m_steps.CreateTable(*m_work);
        } catch (const Exception& e) {
            return Fail(std::string("Cannot create temp table: ") + e.what());
        }
        try {
            m_work->Open();
            const TStringList lost = LostFields(m_table, *m_work);
            if (!lost.empty() && confirm && !confirm(m_table, lost)) {
                DeleteWorkFiles(m_work, m_newPath, m_steps);
                return rsDeclined;
            }
            CopyRecords();
            m_work->Close();  // the last cached blocks reach the disk here, failures included
        } catch (const Exception& e) {
            return Fail(std::string("Error copying table to new location: ") + e.what());
        }
        NoteDroppedValidity();
        const int result = Swap();
        if (result == rsRestructured) m_text = JoinStrings(m_notes, "\r\n");
        return result;
    }

private:
    void ChooseWorkNames() {
        for (int n = 0;; ++n) {
            m_newPath = WorkTablePath(m_path, "NEW_", n);
            if (n > 1000)
                throw Exception("Failed 1000x to get temporary filename (" + m_newPath +
                                ") for new table!");
            m_oldPath = WorkTablePath(m_path, "OLD_", n);
            if (IsNameFree(m_newPath) && IsNameFree(m_oldPath)) return;
        }
    }

    int Fail(std::string text) {
        DeleteWorkFiles(m_work, m_newPath, m_steps);
        m_text = std::move(text);
        return rsFailed;
    }

    // An index of the definition over a field that the table loses goes with the field (an
    // index over a field that neither has is left for the create to refuse).
    void DropIndexesOfDroppedFields() {
        std::vector<TIndexDef> kept;
        for (const TIndexDef& def : m_work->IndexDefs()) {
            const std::string dropped = DroppedField(def);
            if (dropped.empty()) kept.push_back(def);
            else m_notes.push_back("Index " + def.Name + " was dropped with its field " + dropped + ".");
        }
        m_indexes = kept;
        m_work->IndexDefs().Assign(std::move(kept));
    }

    std::string DroppedField(const TIndexDef& def) {
        if (def.Options.Contains(TIndexOption::ixPrimary) || def.Options.Contains(TIndexOption::ixExpression))
            return {};
        for (const std::string& part : SplitText(def.Fields, ";")) {
            const std::string name(TrimBlanks(part));
            if (!m_work->FieldDefs().Find(name) && m_table.FindField(name)) return name;
        }
        return {};
    }

    // The validity file describes the table's fields one by one (their number, type and
    // name). The new table gets one of its own for its required fields only (they come with
    // the definition), so any other check or link of the old file stays behind with OLD_.
    void NoteDroppedValidity() {
        const std::string val = m_table.ValidityBeyondRequired();
        if (!val.empty())
            m_notes.push_back("The validity checks (" + BaseName(val) +
                              ") other than required fields described the old fields and were dropped.");
    }

    void CopyRecords() {
        if (!CopyBlocks()) CopyByRecords();
    }

    // Between Paradox tables, the byte-level copy where the driver can make it. An unkeyed
    // new table takes the records in the table's current order, which only the record copy
    // follows. Progress and abort after each block through the thread's progress hook.
    bool CopyBlocks() {
        if (!m_steps.BlockCopy || !IsParadoxTable(m_table, m_path) || !IsParadoxTable(*m_work, m_newPath))
            return false;
        const bool ordered = !m_table.IndexName().empty() || !m_table.IndexFieldNames().empty();
        TProgressHook* const hook = CurrentProgressHook();
        const auto progress = [&](int64_t records) {
            if (!hook) return;
            bool abort = false;
            hook->Progress(m_table, records, abort);
            if (abort) throw EAbort();
        };
        if (!m_work->FillByBlocks(m_table, ordered, progress)) return false;
        m_work->Close();
        RebuildSecondaryIndexes();
        return true;
    }

    // The secondary indexes were made for the empty work table: built again over the records
    // (dropped as the engine names them, added as the definition does).
    void RebuildSecondaryIndexes() {
        const auto secondary = [](const TIndexDef& def) {
            return !def.Options.Contains(TIndexOption::ixPrimary) && !def.Name.empty();
        };
        m_work->IndexDefs().Update();
        const std::vector<TIndexDef> made = m_work->IndexDefs().List();
        for (const TIndexDef& def : made)
            if (secondary(def)) m_work->DeleteIndex(def.Name);
        for (const TIndexDef& def : m_indexes)
            if (secondary(def)) m_work->AddIndex(def.Name, def.Fields, def.Options, def.Expression);
    }

    // A Paradox work table takes the AutoInc values as they are: its AutoInc field is a long
    // integer during the copy and the table's last serial value is carried over afterwards.
    void CopyByRecords() {
        if (IsParadoxTable(*m_work, m_newPath)) {
            m_lastSerial = ReadLastSerial(m_table);  // through the open that holds it exclusively
            std::string serial;
            if (FindSerialField(*m_work, serial) && m_table.FindField(serial)) {
                SwitchSerialField(*m_work, m_newPath, serial, false);
                m_serialField = serial;
            }
        }
        m_work->Open();
        CopyByFields(m_table, *m_work, true, -1, false);
    }

    // Tables in files: the work table's files take the table's names in one file swap, which
    // a failure or a dead process never leaves half done (docs/formats/file-swap.md).
    int Swap() {
        m_work->Close();
        m_table.Close();
        try {
            RestoreSerial();
            if (ReplaceTable(m_table.Format().TableType, m_path, m_newPath)) return rsRestructured;
        } catch (const Exception& e) {
            m_text = std::string("Error renaming new table: ") + e.what();
            return rsFailed;  // the table is untouched; the filled NEW_ table stays beside it
        }
        return SwapByRenames();
    }

    // Other tables: renamed to OLD_, the work table renamed to the table's name.
    int SwapByRenames() {
        const std::string ownName = m_table.TableName();
        try {
            m_steps.RenameTable(m_table, BaseName(m_oldPath));
        } catch (const Exception& e) {
            m_text = std::string("Error renaming old table: ") + e.what();
            return rsFailed;  // the table is untouched; the filled NEW_ table stays beside it
        }
        // From here the records are in OLD_ until the new table stands under the table's name.
        try {
            RestoreSerial();
            m_steps.RenameTable(*m_work, BaseName(m_path));
        } catch (const Exception& e) {
            RenameBack(ownName, e.what());
            m_text = std::string("Error renaming new table: ") + e.what();
            return rsFailed;
        }
        if (SameAsciiNoCase(m_work->TableName(), m_table.TableName()))
            throw Exception("Old table shouldn't be deleted! It's same as new table!");
        try {
            m_steps.DeleteTable(m_table);
        } catch (...) {
            // The new table is in place; an OLD_ copy left behind loses nothing.
        }
        m_table.SetTableName(ownName);
        return rsRestructured;
    }

    void RestoreSerial() {
        if (m_serialField.empty()) return;
        SwitchSerialField(*m_work, m_newPath, m_serialField, true);
        if (m_lastSerial > 0) WriteLastSerial(m_newPath, m_lastSerial);
    }

    void RenameBack(const std::string& ownName, const std::string& why) {
        try {
            m_steps.RenameTable(m_table, ownName);
        } catch (const Exception& e) {
            std::string text = "FAILED to rename old table after error in creating new table:\r\n\r\n" +
                               why + "\r\n" + e.what() + "\r\n\r\nThe table's records are in " +
                               m_oldPath;
            m_text = text;  // kept as the last error text too
            throw Exception(text);
        }
    }

    TTable& m_table;
    const std::string m_path;
    const TRestructureSteps& m_steps;
    std::string& m_text;  // the outcome's
    std::unique_ptr<TTable> m_work = std::make_unique<TTable>();  // released before its files are swept
    std::string m_newPath, m_oldPath;
    int32_t m_lastSerial = -1;
    std::string m_serialField;
    std::vector<TIndexDef> m_indexes;  // the new table's, as the definition gives them
    TStringList m_notes;               // what the rebuild left out, for the last error text
};

}  // namespace

std::string WorkTablePath(const std::string& tablePath, const char* prefix, int n) {
    const std::string number = n == 0 ? std::string() : std::to_string(n) + "_";
    const std::string name = prefix + number + BaseName(tablePath);
    const std::string dir = DirName(tablePath);
    return dir.empty() ? name : (fs::path(dir) / name).string();
}

}  // namespace korvex

namespace korvex {

namespace {

// Only an AutoInc switch and/or new indexes: done in place.
int ChangeInPlace(uint8_t flags, std::string_view section, std::string_view text,
                  const std::string& path, TTable& table, std::string& error) {
    int result = rsFailed;
    if (flags & cfSerial) {
        std::string name;
        if (FindSerialField(table, name)) {
            SwitchSerialField(table, path, name, false);
            result = rsRestructured;
        }
        TStructureDefs defs;
        ParseStructureDefinition(section, text, defs, nullptr, false);
        for (const auto& def : defs.FieldDefs) {
            if (def.DataType != TFieldType::ftAutoInc) continue;
            SwitchSerialField(table, path, def.Name, true);
            result = rsRestructured;
            break;
        }
    }
    if (flags & cfIndexes) {
        if (RebuildIndexes(section, text, path, table)) {
            result = rsRestructured;
        } else {
            error = "Failed to rebuild indexes!";
            result = rsFailed;
        }
    }
    return result;
}

// A new key orders the records anew: the table is rebuilt, as for a field change.
bool KeyChanges(std::string_view section, std::string_view text, TTable& table) {
    TStructureDefs defs;
    ParseStructureDefinition(section, text, defs, nullptr, true);
    return PrimaryKeyChanges(table, defs.IndexDefs);
}

bool OpenExclusively(TTable& table) {
    if (table.Active() && table.Exclusive()) return true;
    try {
        table.Close();
        table.SetExclusive(true);
        table.Open();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

namespace {

// Fills `outcome` as it goes, so that the text of a raised error is there too.
void RunRestructure(TRestructureOutcome& outcome, std::string_view section, std::string_view text,
                    const std::string& tablePath, const TConfirmFieldLoss& confirm, TTable& table,
                    const TRestructureSteps& steps) {
    outcome = {rsFailed, {}};
    try {
        CheckFieldLines(section, text);  // no field is dropped for a line the reader skips
    } catch (const ETextError& e) {
        outcome = {rsBadInput, e.what()};
        return;
    }
    TTableStateGuard restore(table);
    if (table.Active()) table.SetFiltered(false);
    if (!OpenExclusively(table)) {
        outcome.Result = rsNotExclusive;
        return;
    }
    table.SetFiltered(false);
    const std::string path = tablePath.empty() ? OwnTablePath(table) : tablePath;
    if (!TableFileExists(path)) {
        outcome = {rsBadInput, "File " + path + " not found!"};
        return;
    }
    const TStructureComparison compared = CompareTableStructure(section, text, &table);
    if (compared.Flags & cfFailed) {
        outcome = {rsBadInput, std::string(TrimBlanks(compared.Error + "\r\nStructure compare failed!"))};
        return;
    }
    if (compared.Flags == 0) {
        outcome.Result = rsNoChange;
        return;
    }
    if ((compared.Flags & kFieldFlags) || ((compared.Flags & cfIndexes) && KeyChanges(section, text, table)))
        outcome.Result = TRebuild(table, path, steps, outcome.Text).Run(section, text, confirm);
    else
        outcome.Result = ChangeInPlace(compared.Flags, section, text, path, table, outcome.Text);
}

}  // namespace

TRestructureOutcome RestructureTableOutcome(std::string_view section, std::string_view text, const std::string& tablePath,
                                            const TConfirmFieldLoss& confirm, TTable& table,
                                            const TRestructureSteps& steps) {
    TRestructureOutcome outcome;
    RunRestructure(outcome, section, text, tablePath, confirm, table, steps);
    return outcome;
}

int RestructureTable(std::string_view section, std::string_view text, const std::string& tablePath,
                     const TConfirmFieldLoss& confirm, TTable& table,
                     const TRestructureSteps& steps) {
    SetRestructureErrorText("");
    TRestructureOutcome outcome;
    struct TKeepText {  // on every path, a raised error's text included
        const TRestructureOutcome& Outcome;
        ~TKeepText() { SetRestructureErrorText(Outcome.Text); }
    } keep{outcome};
    RunRestructure(outcome, section, text, tablePath, confirm, table, steps);
    return outcome.Result;
}

}  // namespace korvex
