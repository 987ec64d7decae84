#include "foundation/ui/DefRegistry.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include "foundation/Errors.h"
#include "foundation/ui/FontText.h"
#include "../../QtTestApp.h"

namespace korvex {
namespace {

const QString kBase = QStringLiteral("\\Software\\Quen\\Korvex");
const QString kFavourites = kBase + QStringLiteral("\\Favourites");

QStringList g_warnings;
void CollectWarning(const QString& text) { g_warnings << text; }

// Each test starts from empty settings, with the process-wide roots open on the base key.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing is only safe on the run's own settings folder.
        ASSERT_FALSE(test::QtAppEnvironment::SettingsFolder().isEmpty());
        ASSERT_TRUE(UserSettings().fileName().startsWith(test::QtAppEnvironment::SettingsFolder()));
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings settings(QSettings::NativeFormat, scope, "Quen", "Korvex");
            settings.clear();
        }
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quen", "Classes").clear();
        g_warnings.clear();
        SetRegistryWarningHandler(CollectWarning);
        OpenRegistries(kBase + "\\");
    }
    void TearDown() override {
        CloseRegistries(0);
        SetRegistryWarningHandler(nullptr);
    }
    static QSettings UserSettings() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quen", "Korvex");
    }
};

TEST_F(RegistryTest, SettingsLiveInTheTestFolderUnderTheProgramsName) {
    const QString file = UserSettings().fileName();
    EXPECT_FALSE(file.startsWith(QDir::homePath() + "/.config")) << file.toStdString();
    const QString machine =
        QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Quen", "Korvex").fileName();
    EXPECT_NE(machine, file);
    EXPECT_TRUE(file.contains("Quen")) << file.toStdString();
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsWithTheKeyInTheMessage) {
    try {
        TDefRegistry registry(kRootUser, false, kFavourites);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  "Nelze otevřít klíč \\Software\\Quen\\Korvex\\Favourites systémového registru!");
    }
    EXPECT_THROW(TDefRegistry(kRootUser, true, "\\Elsewhere"), Exception);
    EXPECT_THROW(TDefRegistry(7, true, kFavourites), Exception);
    TDefRegistry created(kRootUser, true, kFavourites);
    EXPECT_EQ(created.CurrentPath(), kFavourites);
}

TEST_F(RegistryTest, ValuesKeepTheirKeyPathAndNames) {
    {
        TDefRegistry registry(kRootUser, true, kFavourites);
        registry.WriteInteger("Count", 2);
        registry.WriteString("0", "/data/orders.db");
        registry.WriteString("a/b\\c", "odd name");
        EXPECT_TRUE(registry.Flush());
    }
    EXPECT_EQ(UserSettings().value("Favourites/Count").toInt(), 2);
    EXPECT_EQ(UserSettings().value("Favourites/0").toString(), "/data/orders.db");

    TDefRegistry registry(kRootUser, false, kFavourites);
    EXPECT_EQ(registry.ReadInteger("Count", -1), 2);
    EXPECT_EQ(registry.ReadString("0", "none"), "/data/orders.db");
    EXPECT_EQ(registry.ReadString("a/b\\c", "none"), "odd name");
    QStringList names = registry.ValueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"0", "Count", "a/b\\c"}));
    EXPECT_TRUE(registry.ValueExists("Count"));
    registry.DeleteValue("Count");
    EXPECT_FALSE(registry.ValueExists("Count"));
}

TEST_F(RegistryTest, ReadsAnswerTheDefaultForMissingOrForeignValues) {
    {
        QSettings raw = UserSettings();
        raw.setValue("Favourites/binary", QByteArray("\x01\x02", 2));
        raw.setValue("Favourites/empty", QString());
        raw.setValue("Favourites/text", "abc");
        raw.setValue("Favourites/nul", QString("ab") + QChar(0) + "cd");
        raw.setValue("Favourites/big", 4294967295u);
    }
    TDefRegistry registry(kRootUser, false, kFavourites);
    struct Case { const char* name; const char* text; int number; };
    const Case cases[] = {
        {"missing", "def", 7}, {"binary", "def", 7}, {"empty", "def", 7},
        {"text", "abc", 7},    {"nul", "ab", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.ReadString(c.name, "def"), c.text);
        EXPECT_EQ(registry.ReadInteger(c.name, 7), c.number);
    }
    EXPECT_EQ(registry.ReadInteger("big", 7), -1);  // four bytes, as the registry keeps them
    TDefRegistry closed(kRootUser);
    EXPECT_EQ(closed.ReadString("text", "def"), "def");
    EXPECT_THROW(closed.WriteString("x", "y"), EInvalidOperation);
}

TEST_F(RegistryTest, HelpersWorkOnTheBaseKey) {
    EXPECT_EQ(RegistryBaseKey(), kBase);
    EXPECT_EQ(ReadRegString(kRootUser, "", "LastAlias", "none"), "none");
    WriteRegString(kRootUser, "", "LastAlias", "DBDEMOS");
    WriteRegString(kRootUser, "Query.Templates", "All", "select *");
    WriteRegString(kRootUser, "\\Favourites", "0", "x.db");
    EXPECT_EQ(ReadRegString(kRootUser, QString(), "LastAlias", "none"), "DBDEMOS");
    EXPECT_EQ(ReadRegString(kRootUser, "\\Query.Templates", "All", ""), "select *");
    EXPECT_EQ(UserSettings().value("Favourites/0").toString(), "x.db");
    EXPECT_EQ(ReadRegString(kRootUser, "Missing", "All", "def"), "def");
    EXPECT_EQ(RegistryAt(kRootUser, "Missing", false), nullptr);

    WriteRegString(kRootMachine, "", "Shared", "m");
    EXPECT_EQ(ReadRegString(kRootMachine, "", "Shared", ""), "m");
    EXPECT_EQ(ReadRegString(kRootUser, "", "Shared", "user"), "user");
    WriteRegString(kRootClasses, ".db", "", "Korvex.Table");
    EXPECT_EQ(ReadRegString(kRootClasses, "\\.db", "", ""), "Korvex.Table");
    EXPECT_TRUE(g_warnings.isEmpty());
}

TEST_F(RegistryTest, ClosedRootsWarnAndAbortSilently) {
    CloseRegistries(kRootUser);
    EXPECT_THROW(ReadRegString(kRootUser, "", "LastAlias", ""), EAbort);
    EXPECT_EQ(g_warnings, QStringList{"Regsitry closed!"});
    EXPECT_EQ(ReadRegString(kRootMachine, "", "x", "still open"), "still open");
    CloseRegistries(0);
    EXPECT_THROW(WriteRegString(kRootMachine, "", "x", "y"), EAbort);
    EXPECT_THROW(RegistryAt(kRootClasses, "x", true), EAbort);
    EXPECT_EQ(g_warnings.size(), 3);
}

TEST_F(RegistryTest, FontsRoundTripThroughTheSettings) {
    TFontDesc font;
    EXPECT_FALSE(ReadRegFont(kRootUser, "", "Font", font));
    font.name = "Letter Gothic CE";
    font.size = 11;
    font.bold = true;
    font.underline = true;
    font.color = 0x0000FF;
    WriteRegFont(kRootUser, "", "Font", font);
    EXPECT_EQ(UserSettings().value("Font").toString(), "Letter Gothic CE;11;238;255;bu");
    TFontDesc read;
    EXPECT_TRUE(ReadRegFont(kRootUser, "", "Font", read));
    EXPECT_EQ(read, font);
    UserSettings().setValue("Font", 12);  // not a font text
    EXPECT_FALSE(ReadRegFont(kRootUser, "", "Font", read));
}

}  // namespace
}  // namespace korvex
