// TPxBlobFile: the blob file (.mb) of a Paradox table. Reads the value a record's blob field
// points to, stores new values in whole blocks or sub-allocated slots, and frees the space of
// replaced and deleted values so that it is used again. Owns its TPxFile.
// Layout: docs/formats/paradox.md, "Blob file".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Value.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

class TPxBlobFile {
public:
    explicit TPxBlobFile(TPxFile file);

    // Writes an empty blob file (its header block) at path, scrambled with a protected
    // table's key (0: not protected).
    static void CreateEmpty(const std::string& path, uint32_t key = 0);

    const std::string& Path() const { return m_file.Path(); }
    TPxFile& File() { return m_file; }

    // The value of a blob field whose record bytes are at p (field.Bytes of them).
    TValue Read(const TPxField& field, const uint8_t* p) const;
    // Stores a value and writes the field's record bytes at p: the leader, where the value
    // lives, its length and modification number. A null clears p.
    void Write(const TPxField& field, const TValue& value, uint8_t* p);
    // Gives back the space the record bytes at p point to (nothing for in-record values).
    void Free(const TPxField& field, const uint8_t* p);
    // Under the writer lock of a shared table, before a post stores or frees a value: when
    // another writer took space since this object last looked (the file's size or its
    // modification number moved), what it knows of free space is dropped and learnt again.
    void CatchUp();

private:
    struct TRun {
        uint32_t Chunk;
        uint32_t Count;
    };

    struct TStamp {
        uint64_t Size = 0;
        uint16_t ModNr = 0;
        bool operator==(const TStamp&) const = default;
    };

    TStamp ReadStamp() const;
    std::string ReadStored(uint32_t offset, uint32_t index, uint32_t length) const;
    void Scan();
    uint16_t NextModNr();
    uint32_t WriteWhole(const std::string& data, uint16_t modNr);
    uint32_t WriteSub(const std::string& data, uint16_t modNr);
    uint32_t TakeChunks(uint32_t count);
    void FreeRun(uint32_t chunk, uint32_t count);
    void FreeSub(uint32_t chunk, uint32_t index);

    TPxFile m_file;
    bool m_scanned = false;
    std::vector<TRun> m_free;        // runs of free chunks
    std::vector<uint32_t> m_subs;    // sub-allocated blocks
    std::vector<int> m_subRoom;      // per block: paragraphs known free (0: no slot), -1 unknown
    uint32_t m_chunks = 0;           // chunks in the file
    TStamp m_stamp;                  // the file as this object last left it
};

}  // namespace korvex
