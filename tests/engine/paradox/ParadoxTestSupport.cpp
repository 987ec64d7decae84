/*
 * Gives the Paradox tests two readings of one table in the same line format: the engine's, built
 * here through the driver, and pxlib's, captured from an external program run through a pipe. Both
 * start with a record count and put one record on a line with its values split by "|", so tests
 * can compare them as strings once MaskColumn has dropped the field lines that EngineDump does not
 * write. The rest prepares files in scratch folders, opens tables and reads back rows, bytes and
 * check reports.
 */
#include "ParadoxTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/paradox/ParadoxFormat.h"
#include "foundation/FileUtil.h"
#include "support/CrossCheck.h"

namespace korvex::test {

namespace fs = std::filesystem;

std::string FixturePath(const std::string& relative) { return std::string(KORVEX_FIXTURES_DIR) + "/" + relative; }

std::string CopyFixture(const std::string& relative, const TScratchDir& dir) {
    const fs::path source = FixturePath(relative);
    // Stems are compared in lower case, so the indexes and blob files of a table come along even
    // when their names are spelled in another case than the table's.
    std::string stem = source.stem().string();
    for (auto& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& entry : fs::directory_iterator(source.parent_path())) {
        std::string other = entry.path().stem().string();
        for (auto& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (other != stem) continue;
        const fs::path target = fs::path(dir.Path()) / entry.path().filename();
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        // copy_file carries over the permissions of the source, so a fixture kept read-only would
        // give a copy that the tests could not open for writing.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }
    return dir.Path(source.filename().string());
}

bool HavePxDump() {
#ifdef KORVEX_PXDUMP
    return true;
#else
    return CrossCheckerPresent("pxlib (korvex_pxdump)", false);
#endif
}

namespace {

// Error output is merged into the text, so a complaint of the program shows up in the compared
// string; the exit status is dropped.
std::string RunPxDump(const std::string& arguments) {
#ifdef KORVEX_PXDUMP
    const std::string command = std::string("'") + KORVEX_PXDUMP + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
#else
    (void)arguments;
    // An empty dump also means that there is no program to run, so tests ask HavePxDump first.
    return "";
#endif
}

}  // namespace

std::string PxDump(const std::string& path) { return RunPxDump("'" + path + "'"); }

std::string PxDumpThroughIndex(const std::string& path) {
    return RunPxDump("-px '" + CompanionPath(path, ".px") + "' '" + path + "'");
}

std::string PxCreateProtected(const std::string& path, const std::string& password, int count) {
    return RunPxDump("-create-protected '" + password + "' " + std::to_string(count) + " '" + path + "'");
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, since a byte such as 0xE9 in a signed char would shift to a negative index; here
    // it gives "e9".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TFieldDef Field(const char* name, TFieldType type, int size) {
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    return d;
}

TIndexDef IndexDef(const char* name, const char* fields, TIndexOptions options) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return def;
}

std::unique_ptr<TTableDriver> OpenPx(const std::string& path, bool exclusive) {
    TOpenOptions options;
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

std::string CheckReport(const std::string& path) {
    std::string all;
    for (const auto& line : ParadoxTableFormat().Check(path, TOpenOptions{})) all += line + "\n";
    return all;
}

// The dump without its field lines, one column replaced by "*".
std::string MaskColumn(const std::string& dump, int column) {
    std::string out;
    for (size_t start = 0; start < dump.size();) {
        size_t end = dump.find('\n', start);
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(start, end - start);
        start = end + 1;
        if (line.rfind("F ", 0) == 0) continue;
        // The count line has no columns and stays as it is. With column 1, "1|626f62|NULL" becomes
        // "1|*|NULL"; in the last column find returns npos and replace stops at the end of the
        // line.
        if (column >= 0 && line.rfind("R ", 0) != 0) {
            size_t from = 0;
            for (int i = 0; i < column; ++i) from = line.find('|', from) + 1;
            line.replace(from, line.find('|', from) - from, "*");
        }
        out += line + "\n";
    }
    return out;
}

namespace {

std::string DumpValue(const TFieldDef& def, const TValue& v) {
    if (v.IsNull()) return "NULL";
    if (IsBlobType(def.DataType)) {
        size_t size = v.AsBytes().size();
        // The size is tested before it grows: with a Size of 10, a graphic of 100 bytes prints as
        // blob:108 and one of 10 bytes as blob:10.
        if (def.DataType == TFieldType::ftGraphic && static_cast<int>(size) > def.Size) size += 8;
        return "blob:" + std::to_string(size);
    }
    char buf[64];
    switch (v.Kind()) {
        case TValueKind::Text:
        // Hex keeps a "|" or a line break inside a value from splitting the line.
        case TValueKind::Bytes: return Hex(v.AsBytes());
        // Seventeen significant digits tell any two different doubles apart.
        case TValueKind::Float: std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat()); return buf;
        case TValueKind::DateTime: std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v.AsInteger())); return buf;
        case TValueKind::Boolean: return v.AsBoolean() ? "1" : "0";
        case TValueKind::Decimal: return v.AsBytes();
        default: return std::to_string(v.AsInteger());
    }
}

}  // namespace

std::string EngineDump(const std::string& path, const std::vector<std::string>& passwords) {
    TOpenOptions options;
    options.ReadOnly = true;
    options.Passwords = passwords;
    auto table = ParadoxTableFormat().Open(path, options);
    std::ostringstream out;
    const int64_t count = table->RecordCount();
    out << "R " << count << "\n";
    const auto& defs = table->FieldDefs();
    TRecord record;
    for (int64_t pos = 0; pos < count; ++pos) {
        table->ReadRecord(pos, record);
        for (size_t i = 0; i < defs.size(); ++i) out << (i ? "|" : "") << DumpValue(defs[i], record[i]);
        out << "\n";
    }
    return out.str();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a test opens the table again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<TRecord> AllRows(TTableDriver& table) {
    std::vector<TRecord> rows(static_cast<size_t>(table.RecordCount()));
    for (size_t i = 0; i < rows.size(); ++i) table.ReadRecord(static_cast<int64_t>(i), rows[i]);
    return rows;
}

std::vector<std::string> Folder(const TScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace korvex::test
