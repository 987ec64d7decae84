// Helpers of the dBASE driver tests: fixture paths, whole files, and the value dump the golden
// files use (scripts/dbase_golden.py writes the same form).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/DateUtil.h"
#include "engine/TableDriver.h"
#include "support/CrossCheck.h"
#include "support/TempDir.h"

namespace korvex::test {

inline std::string FixturePath(const std::string& name) { return std::string(KORVEX_FIXTURES_DIR) + "/" + name; }

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline TFieldDef NativeField(const char* name, char type, int size = 0, int precision = 0) {
    TFieldDef f;
    f.Name = name;
    f.NativeType = type;
    f.Size = size;
    f.Precision = precision;
    return f;
}

inline std::string DumpValue(const TValue& v) {
    char buf[64];
    switch (v.Kind()) {
        case TValueKind::Null: return "<null>";
        case TValueKind::Boolean: return v.AsBoolean() ? "T" : "F";
        case TValueKind::Integer: std::snprintf(buf, sizeof buf, "%.10g", static_cast<double>(v.AsInteger())); return buf;
        case TValueKind::Float: std::snprintf(buf, sizeof buf, "%.10g", v.AsFloat()); return buf;
        case TValueKind::Bytes: return "<" + std::to_string(v.AsBytes().size()) + " bytes>";
        case TValueKind::Date: {
            const TCivilDate c = CivilFromDays(static_cast<int32_t>(v.AsInteger()));
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.Year, c.Month, c.Day);
            return buf;
        }
        case TValueKind::DateTime: {
            const int64_t ms = v.AsInteger() % kMsecsPerDay;
            const TCivilDate c = CivilFromDays(static_cast<int32_t>(v.AsInteger() / kMsecsPerDay));
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.Year, c.Month, c.Day,
                          static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
            return buf;
        }
        default: break;
    }
    std::string out;
    for (unsigned char c : v.AsBytes()) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// What one of scripts/ (a Perl script and its arguments) prints; a failing run fails the test.
inline std::string PerlScriptOutput(const std::string& scriptAndArgs) {
    const std::string cmd = "perl " + std::string(KORVEX_TEST_DATA_DIR) + "/../../scripts/" + scriptAndArgs;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(pipe.release()), 0) << cmd;
    return out;
}

// Record numbers of an index tag (.mdx) or of an .ndx in the order DBD::XBase's index reader
// walks its B-tree, through scripts/mdx_order.pl; nullopt when DBD::XBase is not installed.
inline std::optional<std::vector<uint32_t>> IndexOrderByPerl(const std::string& index, const std::string& tag) {
    static const bool installed = std::system("perl -MXBase::Index -e 1 2>/dev/null") == 0;
    if (!CrossCheckerPresent("DBD::XBase", installed)) return std::nullopt;
    const std::string out = PerlScriptOutput("mdx_order.pl '" + index + "' " + tag);
    std::vector<uint32_t> order;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        order.push_back(static_cast<uint32_t>(std::stoul(out.substr(at, nl - at))));
    return order;
}

inline std::string DumpRecord(const TRecord& r) {
    std::string line;
    for (size_t i = 0; i < r.size(); ++i) line += (i ? " | " : "") + DumpValue(r[i]);
    return line;
}

}  // namespace korvex::test
