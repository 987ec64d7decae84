#include "structure/IndexReplacement.h"

#include <algorithm>

#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/DefinitionLines.h"

namespace korvex {

namespace {

bool IsPrimary(const TIndexDef& def) { return def.Options.Contains(TIndexOption::ixPrimary); }

// The name an index goes by in the table: a Paradox index made without a name is named after
// its field.
const std::string& EffectiveName(const TIndexDef& def) { return def.Name.empty() && !IsPrimary(def) ? def.Fields : def.Name; }

const TIndexDef* FindPrimary(const std::vector<TIndexDef>& defs) {
    const auto it = std::find_if(defs.begin(), defs.end(), IsPrimary);
    return it == defs.end() ? nullptr : &*it;
}

bool Contains(const std::vector<TIndexDef>& defs, const TIndexDef& def) {
    return std::any_of(defs.begin(), defs.end(), [&](const TIndexDef& d) { return SameIndex(d, def); });
}

// Whether building `def` has to wait until the indexes of `dropped` went: one of them holds its
// name, or both are primary (a table has one).
bool MustWait(const std::vector<TIndexDef>& dropped, const TIndexDef& def) {
    return std::any_of(dropped.begin(), dropped.end(), [&](const TIndexDef& d) {
        return SameAsciiNoCase(EffectiveName(d), EffectiveName(def)) || (IsPrimary(d) && IsPrimary(def));
    });
}

// The key fields and their order; a primary index is unique whether it says so or not.
bool SameKey(const TIndexDef& a, const TIndexDef& b) {
    const auto order = [](const TIndexDef& d) {
        return std::pair(d.Options.Contains(TIndexOption::ixDescending), d.Options.Contains(TIndexOption::ixCaseInsensitive));
    };
    return SameAsciiNoCase(a.Fields, b.Fields) && order(a) == order(b);
}

std::vector<TIndexDef> WithoutPrimary(std::vector<TIndexDef> defs) {
    defs.erase(std::remove_if(defs.begin(), defs.end(), IsPrimary), defs.end());
    return defs;
}

void Add(TTable& table, const TIndexDef& def) { table.AddIndex(def.Name, def.Fields, def.Options, def.Expression); }

// The steps done so far, taken back in reverse when a later one fails.
class TIndexJournal {
public:
    explicit TIndexJournal(TTable& table) : m_table(table) {}

    void Add(const TIndexDef& def) {
        korvex::Add(m_table, def);
        m_added.push_back(def);
    }
    void Drop(const TIndexDef& def) {
        m_table.DeleteIndex(EffectiveName(def));
        m_dropped.push_back(def);
    }
    // Best effort: the error that made it necessary is the one the caller reports.
    void TakeBack() noexcept {
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) {
            try {
                m_table.DeleteIndex(EffectiveName(*it));
            } catch (...) {
            }
        }
        for (const TIndexDef& def : m_dropped) {
            try {
                korvex::Add(m_table, def);
            } catch (...) {
            }
        }
    }

private:
    TTable& m_table;
    std::vector<TIndexDef> m_added, m_dropped;
};

}  // namespace

bool SameIndex(const TIndexDef& a, const TIndexDef& b) {
    return SameAsciiNoCase(EffectiveName(a), EffectiveName(b)) && SameAsciiNoCase(a.Fields, b.Fields) &&
           a.Options == b.Options && SameAsciiNoCase(a.Expression, b.Expression);
}

bool PrimaryKeyChanges(TTable& table, const std::vector<TIndexDef>& wanted) {
    table.IndexDefs().Update();
    const TIndexDef* now = FindPrimary(table.IndexDefs().List());
    const TIndexDef* then = FindPrimary(wanted);
    if (!now || !then) return now != then;
    return !SameKey(*now, *then);
}

void ReplaceIndexes(TTable& table, const std::vector<TIndexDef>& given) {
    const bool newKey = PrimaryKeyChanges(table, given);
    if (newKey && SameAsciiNoCase(table.CursorProps().TableType, "PARADOX"))
        throw Exception("The key of the Paradox table " + table.TableName() +
                        " orders its records and changes only when the table is restructured");
    // A key that stays stays untouched.
    const std::vector<TIndexDef> current = newKey ? table.IndexDefs().List() : WithoutPrimary(table.IndexDefs().List());
    const std::vector<TIndexDef> wanted = newKey ? given : WithoutPrimary(given);
    std::vector<TIndexDef> toDrop, toAdd;
    for (const TIndexDef& def : current)
        if (!Contains(wanted, def)) toDrop.push_back(def);
    for (const TIndexDef& def : wanted)
        if (!Contains(current, def) && !Contains(toAdd, def)) toAdd.push_back(def);
    TIndexJournal journal(table);
    try {
        for (const TIndexDef& def : toAdd)
            if (!MustWait(toDrop, def)) journal.Add(def);
        for (const TIndexDef& def : toDrop) journal.Drop(def);
        for (const TIndexDef& def : toAdd)
            if (MustWait(toDrop, def)) journal.Add(def);
    } catch (...) {
        journal.TakeBack();
        throw;
    }
}

}  // namespace korvex
