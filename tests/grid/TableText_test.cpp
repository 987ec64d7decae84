#include "grid/TableText.h"

#include <gtest/gtest.h>

#include "foundation/CodePage.h"

namespace korvex {
namespace {

TEST(TableText, BytesOfTheTablesCodePageBecomeUnicodeAndBack) {
    struct TCase {
        int codePage;
        std::string bytes;
        const char* utf8;
    };
    const TCase cases[] = {
        {1250, "\x8a\xed\x9a\x6b\x61", "Šíška"},
        {0, "\xe8\x65sk\xfd", "český"},         // no code page: the ANSI one (1250)
        {852, "\x9f\x82sk\xec", "čéský"},       // DOS Latin 2
        {866, "\x8c\xae\xe1\xaa\xa2\xa0", "Москва"},
        {28592, "\xa9\xb9", "Šš"},              // ISO-8859-2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const QString text = TableToQString(c.bytes, c.codePage);
        EXPECT_EQ(text, QString::fromUtf8(c.utf8));
        EXPECT_EQ(QStringToTable(text, c.codePage), c.bytes);
    }
}

TEST(TableText, UndefinedBytesShowAndMissingCharactersRefuse) {
    EXPECT_EQ(TableToQString("a\x81z", 1250), QString("a") + QChar(QChar::ReplacementCharacter) + "z");
    EXPECT_THROW(QStringToTable(QString::fromUtf8("Москва"), 1250), ECodePageError);
    EXPECT_THROW(QStringToTable(QString::fromUtf8("€"), 437), ECodePageError);
    EXPECT_EQ(QStringToTable(QString(), 437), "");
}

TEST(TableText, ACodePageWeLackShowsAsTheAnsiOneAndTakesOnlyAscii) {
    EXPECT_EQ(TableToQString("\x8a", 865), QString::fromUtf8("Š"));
    EXPECT_EQ(QStringToTable("Name 1", 865), "Name 1");
    EXPECT_THROW(QStringToTable(QString::fromUtf8("Š"), 865), ECodePageError);
}

}  // namespace
}  // namespace korvex
