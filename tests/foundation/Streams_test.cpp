#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/FileStream.h"
#include "foundation/MemoryStream.h"
#include "foundation/SubStream.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

std::string ReadAll(TStream& stream) {
    std::string out;
    char buffer[7];
    while (const size_t got = stream.Read(buffer, sizeof buffer)) out.append(buffer, got);
    return out;
}

TEST(MemoryStream, ReadsWritesAndSeeks) {
    TMemoryStream stream("hello");
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(ReadAll(stream), "hello");
    EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 3);
    stream.WriteBuffer("PING", 4);
    EXPECT_EQ(stream.Data(), "helPING");
    EXPECT_EQ(stream.Seek(-100, TSeekOrigin::Current), 0);
    EXPECT_EQ(stream.Seek(2, TSeekOrigin::End), 9);
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.Data(), std::string("helPING\0\0!", 10));
    char byte;
    EXPECT_THROW(stream.ReadBuffer(&byte, 1), EFileError);  // at the end
}

TEST(FileStream, WritesThenReadsBackAndNamesMissingFiles) {
    const test::TTempDir dir;
    const std::string path = dir.File("stream.bin");
    {
        TFileStream file(path, TFileMode::Create);
        file.WriteBuffer("abcdef", 6);
        file.SetPosition(2);
        char two[2];
        file.ReadBuffer(two, 2);  // a read right after a write
        EXPECT_EQ(std::string(two, 2), "cd");
        file.WriteBuffer("XY", 2);  // and a write right after a read
        EXPECT_EQ(file.Size(), 6);
        EXPECT_EQ(file.Position(), 6);
        EXPECT_EQ(file.Seek(-10, TSeekOrigin::Current), 0);
        file.Flush();
    }
    TFileStream file(path, TFileMode::OpenRead);
    EXPECT_EQ(ReadAll(file), "abcdXY");
    EXPECT_THROW(file.WriteBuffer("z", 1), EFileError);
    std::filesystem::remove(path);
    EXPECT_NE(ErrorOf([&] { TFileStream(path, TFileMode::OpenRead); }).find(path), std::string::npos);
}

TEST(CopyStream, CopiesFromThePositionOrTheStart) {
    const std::string big(100000, 'q');
    TMemoryStream source(big + "tail");
    TMemoryStream target;
    source.SetPosition(100000);
    EXPECT_EQ(CopyStream(&source, &target, false), 4);
    EXPECT_EQ(target.Data(), "tail");
    target.Clear();
    EXPECT_EQ(CopyStream(&source, &target, true), 100004);
    EXPECT_EQ(target.Data(), big + "tail");
    EXPECT_EQ(CopyStream(nullptr, &target, true), 0);
    EXPECT_EQ(CopyStream(&source, nullptr, true), 0);
}

TEST(SubStream, CreationChecksTheWindow) {
    TMemoryStream base("0123456789AB");  // 12 bytes
    const std::string invalid = "Invalid sub-stream operation!";
    EXPECT_EQ(ErrorOf([&] { TSubStream(&base, 5, 10); }), invalid);
    EXPECT_EQ(ErrorOf([&] { TSubStream(nullptr, 5, 0); }), invalid);
    EXPECT_EQ(ErrorOf([&] { TSubStream(&base, -1, 13); }), invalid);
    base.SetPosition(4);
    TSubStream rest(&base, -1, -1);  // from the current position to the end
    EXPECT_EQ(rest.Origin(), 4);
    EXPECT_EQ(rest.Size(), 8);
    EXPECT_EQ(rest.Position(), 0);
    EXPECT_EQ(ReadAll(rest), "456789AB");
    TSubStream whole(&base, 12, 0);
    EXPECT_EQ(whole.Size(), 12);
}

TEST(SubStream, ReadsInsideTheWindowOnly) {
    TMemoryStream base("0123456789AB");
    TSubStream window(&base, 5, 3);
    window.SetPosition(3);
    char buffer[100];
    EXPECT_EQ(window.Read(buffer, 100), 2u);
    EXPECT_EQ(std::string(buffer, 2), "67");
    EXPECT_EQ(window.Read(buffer, 100), 0u);
    EXPECT_EQ(window.Seek(-4, TSeekOrigin::Beginning), 0);
    EXPECT_EQ(window.Seek(99, TSeekOrigin::Current), 5);
    EXPECT_EQ(window.Seek(-1, TSeekOrigin::End), 4);
    EXPECT_EQ(ReadAll(window), "7");
    EXPECT_EQ(base.Size(), 12);
}

TEST(SubStream, WritesOnlyWhenAllowedAndWithinTheWindow) {
    TMemoryStream base("0123456789AB");
    TSubStream window(&base, 4, 2);
    EXPECT_EQ(ErrorOf([&] { window.Write("x", 1); }), "Sub-Stream is read-only!");
    window.SetReadOnly(false);
    window.SetPosition(2);
    EXPECT_EQ(ErrorOf([&] { window.Write("xyz", 3); }), "Sub-stream overflow!");
    EXPECT_THROW(window.Write("xyz", 3), ESubStreamOverflow);
    EXPECT_EQ(base.Data(), "0123456789AB");  // nothing written by the failed write
    EXPECT_EQ(window.Write("xy", 2), 2u);
    EXPECT_EQ(base.Data(), "0123xy6789AB");
    window.SetStrict(false);
    window.SetPosition(3);
    EXPECT_EQ(window.Write("PQR", 3), 1u);  // clipped to the window
    EXPECT_EQ(window.Write("S", 1), 0u);    // the window is full
    EXPECT_EQ(base.Data(), "0123xP6789AB");  // window position 3 is base offset 5
    EXPECT_EQ(base.Size(), 12);
}

}  // namespace
}  // namespace korvex
