// Test support for the widget layers: one QApplication for the whole test executable
// (offscreen unless a platform is chosen), every settings file of the run in a temporary folder
// (user and machine scope apart, so the tests never touch the settings of whoever runs them)
// and a way to answer a modal dialog from inside.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace korvex::test {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvex_tests";
        static char* argv[] = {name, nullptr};
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_settingsDir.isValid());
        SettingsFolder() = m_settingsDir.path();
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, m_settingsDir.filePath("user"));
            QSettings::setPath(format, QSettings::SystemScope, m_settingsDir.filePath("system"));
        }
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

    // The temporary folder holding the run's settings; empty before the environment is set up.
    static QString& SettingsFolder() {
        static QString folder;
        return folder;
    }

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<QApplication> m_app;
};

inline const bool kQtAppRegistered =
    (::testing::AddGlobalTestEnvironment(new QtAppEnvironment), true);

// Runs `act` on the next modal widget once it shows (polling the event loop), e.g. to read
// its caption and press a key. Gives up after about two seconds.
inline void OnNextModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            act(modal);
        } else if (triesLeft > 0) {
            OnNextModal(std::move(act), triesLeft - 1);
        }
    });
}

// Answers the message boxes that show while it lives, in order, with the given buttons (the
// last one again for any further box), and keeps their texts.
class TBoxAnswerer {
public:
    explicit TBoxAnswerer(std::vector<QMessageBox::StandardButton> answers) : m_answers(std::move(answers)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            Texts << box->text();
            const size_t i = std::min(static_cast<size_t>(Texts.size()) - 1, m_answers.size() - 1);
            if (QAbstractButton* button = box->button(m_answers[i])) button->click();
            else box->close();
        });
        m_timer.start(10);
    }
    QStringList Texts;

private:
    std::vector<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

}  // namespace korvex::test
