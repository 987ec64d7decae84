#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "preload/PlfDeflate.h"
#include "preload/PreLoadWriter.h"
#include "PlfTestUtil.h"

namespace korvex {
namespace {

using test::Int32At;
using test::ReadBytes;
using test::SetInt32At;
using test::WriteBytes;

const std::string kContent = "@ID;NAME\r\n1;\"Smith\"\r\n2;\"Jones\"\r\n";

// A good one-item file; the directory offset is at 12, the entry after the directory header.
std::string GoodFile(const test::TTempDir& dir) {
    const std::string file = dir.File("good.plf");
    { TPreLoadWriter(file).AddItem("T", kContent); }
    return ReadBytes(file);
}

size_t EntryAt(const std::string& bytes) { return static_cast<size_t>(Int32At(bytes, 12)) + 20; }

struct OpenCase {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* message;
};

TEST(PreLoadDamaged, OpeningFailsWithTheDamagedMessage) {
    const std::string damaged = "Inicializační soubor je poškozen!";
    const OpenCase cases[] = {
        {"entry length 39", [](std::string& b) { SetInt32At(b, EntryAt(b), 39); }, nullptr},
        {"entry length 16384", [](std::string& b) { SetInt32At(b, EntryAt(b), 16384); }, nullptr},
        {"entry length past the end", [](std::string& b) { SetInt32At(b, EntryAt(b), 16000); },
         nullptr},
        {"directory offset past the end", [](std::string& b) { SetInt32At(b, 12, 1 << 30); },
         nullptr},
        {"directory offset negative", [](std::string& b) { SetInt32At(b, 12, -8); }, nullptr},
        {"directory offset inside the header", [](std::string& b) { SetInt32At(b, 12, 4); },
         nullptr},
        {"huge entry count", [](std::string& b) { SetInt32At(b, EntryAt(b) - 8, 0x7FFFFFFF); },
         nullptr},
        {"negative entry count", [](std::string& b) { SetInt32At(b, EntryAt(b) - 8, -1); }, nullptr},
        {"truncated directory", [](std::string& b) { b.resize(b.size() - 10); }, nullptr},
        {"truncated header", [](std::string& b) { b.resize(10); }, nullptr},
        {"wrong version", [](std::string& b) { SetInt32At(b, 8, 1); },
         "Špatná verze inicializačního souboru!"},
    };
    test::TTempDir dir;
    const std::string good = GoodFile(dir);
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string file = dir.File("bad.plf");
        WriteBytes(file, bytes);
        try {
            TPreLoadReader r(file);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message ? c.message : damaged) << c.name;
        }
    }
}

TEST(PreLoadDamaged, EntriesOutsideTheDataAreaGiveNoStream) {
    const std::function<void(std::string&, size_t)> damages[] = {
        [](std::string& b, size_t e) { SetInt32At(b, e + 4, 8); },               // offset in header
        [](std::string& b, size_t e) { SetInt32At(b, e + 8, -1); },              // negative length
        [](std::string& b, size_t e) { SetInt32At(b, e + 8, 0x7FFFFFF0); },      // past the data
        [](std::string& b, size_t e) { SetInt32At(b, e + 4, 0x7FFFFFF0); },      // offset overflows
        [](std::string& b, size_t e) { SetInt32At(b, e + 12, -5); },             // negative size
    };
    test::TTempDir dir;
    const std::string good = GoodFile(dir);
    int k = 0;
    for (const auto& damage : damages) {
        std::string bytes = good;
        damage(bytes, EntryAt(bytes));
        const std::string file = dir.File("bad.plf");
        WriteBytes(file, bytes);
        TPreLoadReader r(file);
        EXPECT_EQ(r.GetItemStream(0), nullptr) << k++;
        EXPECT_EQ(r.GetItemStream(1), nullptr);
        EXPECT_EQ(r.GetItemStream(-1), nullptr);
    }
}

struct ReadCase {
    const char* name;
    std::function<void(std::string&, size_t entry)> damage;
};

TEST(PreLoadDamaged, ReadingDamagedItemsFailsAsDamaged) {
    const ReadCase cases[] = {
        {"content longer than declared",
         [](std::string& b, size_t e) { SetInt32At(b, e + 12, Int32At(b, e + 12) - 5); }},
        {"content shorter than declared",
         [](std::string& b, size_t e) { SetInt32At(b, e + 12, Int32At(b, e + 12) + 5); }},
        {"stored length cut short",
         [](std::string& b, size_t e) { SetInt32At(b, e + 8, Int32At(b, e + 8) - 6); }},
        {"flipped compressed byte", [](std::string& b, size_t) { b[24] = static_cast<char>(~b[24]); }},
        {"bad adler trailer",
         [](std::string& b, size_t e) {
             const size_t end = 20 + static_cast<size_t>(Int32At(b, e + 8));
             b[end - 1] = static_cast<char>(b[end - 1] ^ 0x55);
         }},
    };
    test::TTempDir dir;
    const std::string good = GoodFile(dir);
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes, EntryAt(bytes));
        const std::string file = dir.File("bad.plf");
        WriteBytes(file, bytes);
        TPreLoadReader r(file);
        auto stream = r.GetItemStream(0);
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_THROW(stream->ReadAll(), EPreLoadDamaged) << c.name;
    }
}

TEST(PreLoadDamaged, MissingFileIsAFileError) {
    test::TTempDir dir;
    EXPECT_THROW(TPreLoadReader(dir.File("none.plf")), Exception);
    EXPECT_THROW(TPreLoadWriter(dir.File("no/such/folder.plf")), Exception);
}

TEST(PreLoadDamaged, StreamOutlivesItsReader) {
    test::TTempDir dir;
    GoodFile(dir);
    std::unique_ptr<TOwnDecompressor> stream;
    {
        TPreLoadReader r(dir.File("good.plf"));
        stream = r.GetItemStream(0);
    }
    EXPECT_EQ(stream->ReadAll(), kContent);
}

TEST(PreLoadDamaged, WriterNeverWritesIntoABlockOutsideTheData) {
    test::TTempDir dir;
    std::string bytes = GoodFile(dir);
    const size_t entry = EntryAt(bytes);
    SetInt32At(bytes, entry + 4, Int32At(bytes, 12) + 8);  // block claimed inside the directory
    const std::string file = dir.File("bad.plf");
    WriteBytes(file, bytes);
    {
        TPreLoadWriter w(file);
        w.AddItem("T", "x");
        w.Flush();
    }
    TPreLoadReader r(file);
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(r.GetItemStream(0)->ReadAll(), "x");
}

}  // namespace
}  // namespace korvex
