#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DateUtil.h"
#include "preload/PlfDeflate.h"
#include "preload/PreLoadWriter.h"
#include "PlfTestUtil.h"
#include "support/CrossCheck.h"

namespace korvex {
namespace {

using test::Int32At;
using test::ReadBytes;
using test::SetInt32At;
using test::WriteBytes;

std::string ItemText(const TPreLoadObject& plf, const std::string& name) {
    auto stream = plf.GetItemStream(plf.IndexOf(name));
    EXPECT_NE(stream, nullptr);
    return stream ? stream->ReadAll() : std::string();
}

// A text that compresses badly, so sizes can be steered.
std::string Noise(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

TEST(PreLoadFile, NewFileIsFortyBytesAndOpensEmpty) {
    test::TTempDir dir;
    const std::string file = dir.File("new.plf");
    { TPreLoadWriter w(file); }
    const std::string expected =
        std::string("ZLIB_PLF\x13\xE5\x3F\x17\x14\0\0\0\0\0\0\0", 20) + "ZLIB_DIR" +
        std::string(12, '\0');
    EXPECT_EQ(ReadBytes(file), expected);
    TPreLoadReader r(file);
    EXPECT_EQ(r.Count(), 0);
}

TEST(PreLoadFile, TwoItemsLayoutByteForByte) {
    test::TTempDir dir;
    const std::string file = dir.File("two.plf");
    const std::string first = "first item content, short";
    const std::string second = Noise(1000, 7);
    const int32_t day = DaysFromCivil(2023, 11, 9);
    {
        TPreLoadWriter w(file);
        w.AddItem("ONE", first, day);
        w.AddItem("TWO", second, day);
    }
    const std::string bytes = ReadBytes(file);
    const std::string stored1 = DeflateBestToString(first);
    const std::string stored2 = DeflateBestToString(second);
    const size_t block2 = (20 + stored1.size() + 3) / 4 * 4;
    const size_t dirOffset = (block2 + stored2.size() + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), dirOffset + 20 + 2 * 44);
    EXPECT_EQ(Int32At(bytes, 12), static_cast<int32_t>(dirOffset));
    EXPECT_EQ(bytes.substr(20, stored1.size()), stored1);
    EXPECT_EQ(bytes.substr(block2, stored2.size()), stored2);
    EXPECT_EQ(bytes.substr(dirOffset, 8), "ZLIB_DIR");
    EXPECT_EQ(Int32At(bytes, dirOffset + 8), 88);
    EXPECT_EQ(Int32At(bytes, dirOffset + 12), 2);
    const size_t e2 = dirOffset + 20 + 44;
    const std::vector<int32_t> words = {40, static_cast<int32_t>(block2),
                                        static_cast<int32_t>(stored2.size()), 1000,
                                        static_cast<int32_t>(dirOffset - block2 - stored2.size())};
    for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(Int32At(bytes, e2 + 4 * k), words[k]) << k;
    EXPECT_EQ(bytes.substr(e2 + 20, 4), std::string("\x17\x0B\x09\0", 4));
    EXPECT_EQ(bytes.substr(e2 + 28, 16), std::string("\x03TWO") + std::string(12, '\0'));

    TPreLoadReader r(file);
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Names(1), "TWO");
    EXPECT_EQ(r.ItemSize(1), 1000);
    EXPECT_EQ(r.ItemDate(0), day);
    EXPECT_EQ(ItemText(r, "one"), first);
    EXPECT_EQ(ItemText(r, "two"), second);
}

TEST(PreLoadFile, ItemsInflateWithPlainZlib) {
    test::TTempDir dir;
    const std::string file = dir.File("z.plf");
    const std::string content = "@ID;NAME\r\n1;\"Smith\"\r\n2;\"Jones\"\r\n";
    { TPreLoadWriter(file).AddItem("T", content); }
    const std::string bytes = ReadBytes(file);
    const size_t entry = static_cast<size_t>(Int32At(bytes, 12)) + 24;
    const std::string stored = bytes.substr(20, static_cast<size_t>(Int32At(bytes, entry + 4)));

    std::string out(content.size(), '\0');
    uLongf outLen = out.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         reinterpret_cast<const Bytef*>(stored.data()), stored.size()),
              Z_OK);
    EXPECT_EQ(out, content);
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x78);  // zlib header
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0xDA);  // level 9

    WriteBytes(dir.File("stored.z"), stored);
    const std::string cmd = "python3 -c \"import sys,zlib; d=zlib.decompress(open(sys.argv[1],'rb')"
                            ".read()); open(sys.argv[2],'wb').write(d)\" " +
                            dir.File("stored.z") + " " + dir.File("plain.txt");
    if (!test::CrossCheckerPresent("python3's zlib", std::system(cmd.c_str()) == 0))
        GTEST_SKIP() << "python3 with zlib not available";
    EXPECT_EQ(ReadBytes(dir.File("plain.txt")), content);
}

TEST(PreLoadFile, ReplaceShorterInPlaceLongerMovesToEnd) {
    test::TTempDir dir;
    const std::string file = dir.File("r.plf");
    {
        TPreLoadWriter w(file);
        w.AddItem("A", Noise(500, 1));
        w.AddItem("B", "bbbb");
    }
    const std::string before = ReadBytes(file);
    const int32_t dirOffset = Int32At(before, 12);
    const size_t entryA = static_cast<size_t>(dirOffset) + 24;
    {
        TPreLoadWriter w(file);
        w.AddItem("a", "short");
    }
    std::string after = ReadBytes(file);
    EXPECT_EQ(Int32At(after, 12), dirOffset);
    EXPECT_EQ(Int32At(after, entryA), 20);
    const int32_t stored = Int32At(after, entryA + 4);
    const int32_t slack = Int32At(after, entryA + 12);
    EXPECT_EQ(stored + slack, Int32At(before, entryA + 4) + Int32At(before, entryA + 12));
    EXPECT_EQ(after.substr(20 + static_cast<size_t>(stored), static_cast<size_t>(slack)),
              std::string(static_cast<size_t>(slack), '\0'));
    EXPECT_EQ(ItemText(TPreLoadReader(file), "A"), "short");

    const std::string big = Noise(2000, 2);
    { TPreLoadWriter(file).AddItem("A", big); }
    TPreLoadReader r(file);
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Names(0), "B");
    EXPECT_EQ(r.Names(1), "A");
    EXPECT_EQ(ItemText(r, "A"), big);
    EXPECT_EQ(ItemText(r, "B"), "bbbb");
    EXPECT_GE(Int32At(ReadBytes(file), 12), dirOffset + 2000);
}

TEST(PreLoadFile, LongNamesAreCutToFifteen) {
    test::TTempDir dir;
    const std::string file = dir.File("n.plf");
    const std::string longName = "ABCDEFGHIJKLMNOPQRST";
    {
        TPreLoadWriter w(file);
        w.AddItem(longName, "x");
        EXPECT_EQ(w.IndexOf(longName), 0);
        w.AddItem(longName, "y");  // found in memory by its full name: replaced
        EXPECT_EQ(w.Count(), 1);
    }
    {
        TPreLoadWriter w(file);
        EXPECT_EQ(w.Names(0), "ABCDEFGHIJKLMNO");
        EXPECT_EQ(w.IndexOf(longName), -1);
        w.AddItem(longName, "z");
        EXPECT_EQ(w.Count(), 2);
    }
}

TEST(PreLoadFile, OpeningWithoutChangesLeavesFileAlone) {
    test::TTempDir dir;
    const std::string file = dir.File("u.plf");
    { TPreLoadWriter(file).AddItem("A", "alpha"); }
    const std::string before = ReadBytes(file);
    { TPreLoadWriter w(file); }
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(PreLoadFile, EmptyItemIsReadAsEmpty) {
    test::TTempDir dir;
    const std::string file = dir.File("e.plf");
    { TPreLoadWriter(file).AddItem("E", ""); }
    TPreLoadReader r(file);
    EXPECT_EQ(r.ItemSize(0), 0);
    EXPECT_EQ(ItemText(r, "E"), "");
}

TEST(PreLoadFile, StoredDatesThatAreNoDatesReadAsZero) {
    test::TTempDir dir;
    const std::string file = dir.File("d.plf");
    { TPreLoadWriter(file).AddItem("A", "a", DaysFromCivil(2001, 3, 5)); }
    std::string bytes = ReadBytes(file);
    const size_t date = static_cast<size_t>(Int32At(bytes, 12)) + 20 + 4 + 16;
    struct Case { unsigned char month, day; bool valid; };
    for (const Case c : {Case{3, 5, true}, Case{13, 5, false}, Case{2, 30, false}, Case{0, 1, false}}) {
        bytes[date + 1] = static_cast<char>(c.month);
        bytes[date + 2] = static_cast<char>(c.day);
        WriteBytes(file, bytes);
        const int32_t got = TPreLoadReader(file).ItemDate(0);
        if (c.valid) EXPECT_EQ(got, DaysFromCivil(2001, c.month, c.day));
        else EXPECT_EQ(got, 0) << int(c.month) << "/" << int(c.day);
    }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST(PreLoadFile, ItemsFromStreamsAndSeekingInItems) {
    test::TTempDir dir;
    const std::string file = dir.File("s.plf");
    const std::string content = Noise(10000, 3);
    size_t served = 0;
    const TPlfSource source = [&](char* buffer, size_t count) {  // pieces of odd sizes
        const size_t n = std::min({count, content.size() - served, size_t{777}});
        std::copy_n(content.data() + served, n, buffer);
        served += n;
        return n;
    };
    { TPreLoadWriter(file).AddItem("S", source); }
    TPreLoadReader r(file);
    auto item = r.GetItemStream(0);
    EXPECT_EQ(item->SetPosition(9000), 9000);
    char tail[2000];
    EXPECT_EQ(item->Read(tail, sizeof tail), 1000u);
    EXPECT_EQ(std::string(tail, 1000), content.substr(9000));
    EXPECT_EQ(item->SetPosition(20000), 10000);
    EXPECT_EQ(item->SetPosition(5), 5);  // backwards: inflates again
    EXPECT_EQ(item->ReadAll(), content.substr(5));
}

}  // namespace
}  // namespace korvex
