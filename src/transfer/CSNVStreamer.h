// TCSNVStreamer: records the edits made to a table as change-script lines (docs/formats/
// csnv.md). The table's before-edit, before-post, after-insert/cancel and before-delete
// events call BeginChange, EndChange, ClearChange and WriteDeletion. The output stream and
// the table are not owned and must outlive the streamer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Value.h"

namespace korvex {

class TDataSet;
class TField;
class TStream;

class TCSNVStreamer {
public:
    TCSNVStreamer(TStream& output, TDataSet& table);

    // Takes a snapshot of the current record (blob contents too) and the key text.
    void BeginChange(const std::string& key);
    // Writes a "+" line (no snapshot), a "!" line (the key changed) or a "*" line with the
    // changed fields (nothing when no field changed).
    void EndChange(const std::string& key);
    void ClearChange() { m_snapshot.reset(); }
    void WriteDeletion(const std::string& key);

private:
    struct TSnapshotField {
        std::string Name;
        TValue Value;
    };
    struct TSnapshot {
        std::string Key;
        std::vector<TSnapshotField> Fields;
    };

    void Open(char kind, const std::string& key);
    void WriteField(const TField& field);
    void Close();
    const TSnapshotField* SnapshotFor(int index, bool& byName) const;
    bool Changed(const TField& field, const TSnapshotField* before) const;

    TStream& m_output;
    TDataSet& m_table;
    std::string m_record;
    bool m_open = false;
    std::optional<TSnapshot> m_snapshot;
};

}  // namespace korvex
