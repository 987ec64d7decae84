#include "engine/paradox/ParadoxValidity.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>

#include "engine/EngineError.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

// Offsets in the file (docs/formats/paradox.md, "Validity file").
constexpr size_t kCounterAt = 0x00;      // the table's structure counter
constexpr size_t kVersionAt = 0x01;
constexpr size_t kCheckCountAt = 0x02;
constexpr size_t kWrittenAt = 0x03;      // time of writing (4 bytes)
constexpr size_t kFieldsPlusOneAt = 0x07;
constexpr size_t kFooterAt = 0x09;
constexpr size_t kLinksAt = 0x0D;
constexpr size_t kChecksStart = 0x35;
constexpr size_t kCheckHead = 0x1C;
constexpr size_t kLookupBytes = 0x1A + 0x36;
constexpr size_t kDependentEntry = 0x1E0;
constexpr size_t kMasterHead = 0xBA;
constexpr size_t kMasterEntry = 0x12A;
// Offsets in the footer, from its start: the counts, then one field number, one type and
// size pair per field, then the table's name in a slot and the field names.
constexpr size_t kFooterFieldCount = 0;
constexpr size_t kFooterKeyFields = 2;
constexpr size_t kFooterNameBytes = 4;   // the name slot and the field names with their NULs
constexpr size_t kFooterFieldNumbers = 6;
constexpr size_t kNameSlot = 79;
constexpr size_t kNameSlotFrom12 = 261;  // file version 12 and up
constexpr int kMaxLinkFields = 16;
constexpr std::streamoff kMaxFileSize = 1 << 20;  // 255 fields with every check fit in far less
constexpr int kFirstReadVersion = 9;   // the form of level 4 tables and up
constexpr int kStructureCounter = 0x2E;  // in the table header

// Bounds-checked little-endian access to the file's bytes.
class TValBytes {
public:
    TValBytes(std::string path, std::string bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {}
    size_t Size() const { return m_bytes.size(); }
    uint8_t U8(size_t at) const { return static_cast<uint8_t>(m_bytes[Need(at, 1)]); }
    uint32_t U16(size_t at) const { return GetLE16(m_bytes, Need(at, 2)); }
    uint32_t U32(size_t at) const { return GetLE32(m_bytes, Need(at, 4)); }
    std::string Bytes(size_t at, size_t n) const { return m_bytes.substr(Need(at, n), n); }
    // A NUL-terminated text in a slot of n bytes.
    std::string Text(size_t at, size_t n) const {
        std::string s = Bytes(at, n);
        return s.substr(0, s.find('\0'));
    }
    // A NUL-terminated text of any length; `at` moves past the NUL.
    std::string CString(size_t& at) const {
        const size_t end = m_bytes.find('\0', at);
        if (at >= m_bytes.size() || end == std::string::npos) Fail("a field name runs past the end");
        std::string s = m_bytes.substr(at, end - at);
        at = end + 1;
        return s;
    }
    [[noreturn]] void Fail(const std::string& problem) const {
        throw EDBEngineError(kErrCorruptFile, m_path + ": " + problem);
    }

private:
    size_t Need(size_t at, size_t n) const {
        if (at > m_bytes.size() || n > m_bytes.size() - at) Fail("the validity file is truncated");
        return at;
    }
    std::string m_path;
    std::string m_bytes;
};

size_t NameSlot(int fileVersion) { return fileVersion >= 12 ? kNameSlotFrom12 : kNameSlot; }

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The footer: the table's fields as the file was written for them.
void ReadFields(const TValBytes& b, TPxValidity& val) {
    const size_t footer = b.U32(kFooterAt);
    const size_t count = b.U16(footer + kFooterFieldCount);
    if (count == 0 || count > 255) b.Fail("the validity file describes " + std::to_string(count) + " fields");
    size_t at = footer + kFooterFieldNumbers + count * 2;
    for (size_t i = 0; i < count; ++i, at += 2) val.Fields.push_back({"", b.U8(at), b.U8(at + 1)});
    at += NameSlot(val.FileVersion);  // the table's name, as in its header
    for (auto& f : val.Fields) f.Name = b.CString(at);
}

// One field's check: its head, then the lookup table, minimum, maximum, default and picture
// as far as the head says they are present.
TPxFieldCheck ReadCheck(const TValBytes& b, size_t& at, const TPxValidity& val) {
    TPxFieldCheck check;
    check.Field = b.U8(at);
    if (static_cast<size_t>(check.Field) >= val.Fields.size())
        b.Fail("a check names field " + std::to_string(check.Field + 1) + ", which the file does not describe");
    const size_t picture = b.U8(at + 1);
    check.Required = b.U8(at + 2) == 1;
    const bool lookup = b.U32(at + 4) != 0;
    const bool min = b.U32(at + 0x0C) != 0, max = b.U32(at + 0x10) != 0, def = b.U32(at + 0x14) != 0;
    const bool pic = b.U32(at + 0x18) != 0 && picture > 0;
    at += kCheckHead;
    if (lookup) {
        check.LookupTable = b.Text(at, 0x1A);
        at += kLookupBytes;
    }
    const TPxValField& f = val.Fields[static_cast<size_t>(check.Field)];
    const size_t bytes = static_cast<size_t>(PxFieldBytes(f.Code, f.Size));
    if (bytes == 0) b.Fail("field '" + f.Name + "' has an unknown type");
    for (auto [present, value] : {std::pair{min, &check.Min}, std::pair{max, &check.Max}, std::pair{def, &check.Default}}) {
        if (!present) continue;
        *value = b.Bytes(at, bytes);
        at += bytes;
    }
    if (pic) {
        check.Picture = b.Text(at, picture);
        at += picture;
    }
    return check;
}

std::vector<int> FieldList(const TValBytes& b, size_t at, int count) {
    std::vector<int> fields;
    for (int i = 0; i < count; ++i) fields.push_back(static_cast<int>(b.U16(at + static_cast<size_t>(i) * 2)));
    return fields;
}

int LinkFieldCount(const TValBytes& b, size_t at) {
    const int count = static_cast<int>(b.U16(at));
    if (count < 1 || count > kMaxLinkFields) b.Fail("a link has " + std::to_string(count) + " fields");
    return count;
}

// The links: those where this table is the dependent (it holds the foreign key), then, when
// the table is a master, its key fields and the dependents that refer to it.
void ReadLinks(const TValBytes& b, size_t at, size_t end, TPxValidity& val) {
    const size_t dependents = b.U16(at);
    at += 2;
    for (size_t i = 0; i < dependents; ++i, at += kDependentEntry) {
        if (at + kDependentEntry > end) b.Fail("a link runs into the field list");
        TRintDesc link;
        link.Name = b.Text(at, 0x40);
        link.OtherTable = b.Text(at + 0xD4, 0x72);
        link.UpdateCascade = b.U8(at + 0x19A) == 1;
        const int count = LinkFieldCount(b, at + 0x19E);
        link.ThisFields = FieldList(b, at + 0x1A0, count);
        link.OtherFields = FieldList(b, at + 0x1C0, count);
        val.Links.push_back(std::move(link));
    }
    if (at + kMasterHead > end || b.U16(at) == 0) return;
    const int keys = LinkFieldCount(b, at + 0x96);
    const std::vector<int> keyFields = FieldList(b, at + 0x98, keys);
    const size_t masters = b.U16(at + 0xB8);
    at += kMasterHead;
    for (size_t i = 0; i < masters; ++i, at += kMasterEntry) {
        if (at + kMasterEntry > end) b.Fail("a link runs into the field list");
        TRintDesc link;
        link.Name = b.Text(at, 0x40);
        link.IsMaster = true;
        link.OtherTable = b.Text(at + 0x40, 0x52);
        link.UpdateCascade = b.U8(at + 0x106) == 1;
        link.ThisFields = keyFields;
        link.OtherFields = FieldList(b, at + 0x10A, keys);
        val.Links.push_back(std::move(link));
    }
}

}  // namespace

std::optional<std::string> FindPxValidityFile(const std::string& dbPath) {
    return FindFileNoCase(DirName(dbPath), StemName(dbPath) + ".val");
}

TPxValidity ReadPxValidity(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw EDBEngineError(kErrReadFailed, path + ": cannot read the validity file");
    if (in.tellg() > kMaxFileSize) throw EDBEngineError(kErrCorruptFile, path + ": too large for a validity file");
    in.seekg(0);
    const TValBytes b(path, std::string(std::istreambuf_iterator<char>(in), {}));
    TPxValidity val;
    if (b.Size() == 0) b.Fail("the validity file is empty");
    if (b.Size() < kChecksStart) b.Fail("the validity file is truncated");
    val.TableChangeCount = b.U8(kCounterAt);
    val.FileVersion = b.U8(kVersionAt);
    if (val.FileVersion < kFirstReadVersion)
        throw EDBEngineError(kErrNotSupported, path + ": a validity file of level 3 tables is not read");
    const size_t footer = b.U32(kFooterAt);
    const size_t links = b.U32(kLinksAt);
    if (footer < kChecksStart || footer >= b.Size() || (links != 0 && (links < kChecksStart || links >= footer)))
        b.Fail("the validity file's sections lie outside it");
    ReadFields(b, val);
    size_t at = kChecksStart;
    for (int i = 0; i < b.U8(kCheckCountAt); ++i) val.Checks.push_back(ReadCheck(b, at, val));
    if (at > (links != 0 ? links : footer)) b.Fail("the field checks run into the links");
    if (links != 0) ReadLinks(b, links, footer, val);
    for (size_t i = 0; i < val.Links.size(); ++i) val.Links[i].LinkNumber = static_cast<int>(i) + 1;
    return val;
}

void WritePxRequiredValidity(const std::string& path, const TPxHeader& table, const std::vector<int>& required) {
    const size_t n = table.Fields.size();
    const size_t nameSlot = NameSlot(table.FileVersion());
    std::string out(kChecksStart, '\0');
    out[kCounterAt] = static_cast<char>(table.Raw[kStructureCounter]);
    out[kVersionAt] = static_cast<char>(table.FileVersion());
    out[kCheckCountAt] = static_cast<char>(required.size());
    PutLE32(out, kWrittenAt, static_cast<uint32_t>(std::time(nullptr)));  // other writers stamp the time here
    out[kFieldsPlusOneAt] = static_cast<char>(n + 1);
    for (int field : required) {
        std::string head(kCheckHead, '\0');
        head[0] = static_cast<char>(field);
        head[2] = 1;
        out += head;
    }
    PutLE32(out, kFooterAt, static_cast<uint32_t>(out.size()));
    size_t names = nameSlot;
    for (const auto& f : table.Fields) names += f.Name.size() + 1;
    std::string counts(kFooterFieldNumbers + n * 2, '\0');
    PutLE16(counts, kFooterFieldCount, static_cast<uint32_t>(n));
    PutLE16(counts, kFooterKeyFields, static_cast<uint32_t>(table.KeyFields()));
    PutLE16(counts, kFooterNameBytes, static_cast<uint32_t>(names));
    for (size_t i = 0; i < n; ++i) PutLE16(counts, kFooterFieldNumbers + i * 2, static_cast<uint32_t>(i + 1));
    out += counts;
    for (const auto& f : table.Fields) {
        out.push_back(static_cast<char>(f.Code));
        out.push_back(static_cast<char>(f.Size));
    }
    std::string name = table.TableName.substr(0, nameSlot - 1);
    out += name + std::string(nameSlot - name.size(), '\0');
    for (const auto& f : table.Fields) out += f.Name + '\0';
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) throw EDBEngineError(kErrWriteFailed, path + ": cannot write the validity file");
}

bool PxValidityFieldsFit(const TPxValidity& val, const TPxHeader& table) {
    if (val.Fields.size() != table.Fields.size()) return false;
    for (size_t i = 0; i < val.Fields.size(); ++i) {
        const TPxValField& v = val.Fields[i];
        const TPxField& t = table.Fields[i];
        if (v.Code != t.Code || v.Size != t.Size || Lower(v.Name) != Lower(t.Name)) return false;
    }
    return true;
}

std::vector<std::string> PxValidityMismatches(const TPxValidity& val, const TPxHeader& table) {
    std::vector<std::string> out;
    if (val.TableChangeCount != table.Raw[kStructureCounter])
        out.push_back("it was written for another structure of the table (counter " +
                      std::to_string(val.TableChangeCount) + ", the table's " +
                      std::to_string(table.Raw[kStructureCounter]) + ")");
    if (val.Fields.size() != table.Fields.size()) {
        out.push_back("it describes " + std::to_string(val.Fields.size()) + " fields, the table has " +
                      std::to_string(table.Fields.size()));
        return out;
    }
    for (size_t i = 0; i < val.Fields.size(); ++i) {
        const TPxValField& v = val.Fields[i];
        const TPxField& t = table.Fields[i];
        if (v.Code != t.Code || v.Size != t.Size || Lower(v.Name) != Lower(t.Name))
            out.push_back("field " + std::to_string(i + 1) + " is '" + v.Name + "' there but '" + t.Name +
                          "' of another type or size in the table");
    }
    const int fields = static_cast<int>(table.Fields.size());
    for (const auto& link : val.Links) {
        if (std::any_of(link.ThisFields.begin(), link.ThisFields.end(), [&](int f) { return f < 1 || f > fields; }))
            out.push_back("link '" + link.Name + "' names a field the table does not have");
    }
    return out;
}

}  // namespace korvex
