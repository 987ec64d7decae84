// Single indexes (.ndx) of the DBD-XBase fixtures: definitions, and entries in the order
// DBD::XBase's index reader walks them (checked where it is installed), keys never falling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "engine/dbase/DBaseNdxFile.h"

namespace korvex {
namespace {

double NumberOf(const std::string& key) {
    double d = 0;
    std::memcpy(&d, key.data(), 8);
    return d;
}

TEST(DBaseNdx, FixtureIndexesReadInKeyOrder) {
    struct Case { const char* File; const char* Expression; char Type; size_t Records; };
    for (const Case& c : {Case{"DBD-XBase/ndx-char.ndx", "v1", 'C', 28}, Case{"DBD-XBase/ndx-num.ndx", "field1", 'N', 594},
                          Case{"DBD-XBase/ndx-date.ndx", "field1", 'N', 297}}) {
        SCOPED_TRACE(c.File);
        const TNdxFile ndx = ReadNdxFile(test::FixturePath(c.File));
        EXPECT_EQ(ndx.Expression, c.Expression);
        EXPECT_EQ(ndx.KeyType, c.Type);
        ASSERT_EQ(ndx.Entries.size(), c.Records);
        for (size_t i = 1; i < ndx.Entries.size(); ++i) {
            const auto& a = ndx.Entries[i - 1].Key;
            const auto& b = ndx.Entries[i].Key;
            ASSERT_TRUE(c.Type == 'C' ? a <= b : NumberOf(a) <= NumberOf(b)) << i;
        }
        std::vector<uint32_t> ours;
        for (const auto& e : ndx.Entries) ours.push_back(e.RecNo);
        if (const auto perl = test::IndexOrderByPerl(test::FixturePath(c.File), "x")) {
            EXPECT_EQ(ours, *perl);
        }
    }
}

TEST(DBaseNdx, DamagedIndexIsANamedError) {
    test::TTempDir dir;
    const std::string path = dir.Copy("DBD-XBase/ndx-num.ndx");
    std::string bytes = test::ReadAll(path);
    bytes[0] = 99;  // the root beyond the end
    test::WriteAll(path, bytes);
    try {
        ReadNdxFile(path);
        FAIL() << "read a damaged index";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrCorruptIndex);
        EXPECT_NE(std::string(e.what()).find("ndx-num.ndx"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvex
