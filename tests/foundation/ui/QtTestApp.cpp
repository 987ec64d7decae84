// One QApplication for the whole test run (fonts and palettes need it), on the offscreen
// platform, with every settings file of the run in a temporary folder so that the tests never
// touch the settings of the user who runs them.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class TQtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(m_settingsDir.isValid());
        const QByteArray dir = m_settingsDir.path().toLocal8Bit();
        ::setenv("XDG_CONFIG_HOME", dir.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(QSettings::NativeFormat, scope, m_settingsDir.path());
            QSettings::setPath(QSettings::IniFormat, scope, m_settingsDir.path());
        }
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    QTemporaryDir m_settingsDir;
    int m_argc = 1;
    char m_name[20] = "foundation_ui_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// gtest owns and frees the environment.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment);

}  // namespace
