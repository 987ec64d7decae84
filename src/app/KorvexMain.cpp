#include "app/KorvexMain.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "app/MainHid.h"
#include "app/batch/BatchCommandLine.h"
#include "transfer/SqlAlterTable.h"

namespace korvex {

namespace {

bool HasDisplay() {
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int KorvexMain(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    InstallSqlAlterTable();
    if (IsBatchCommandLine(args)) return RunBatch(args, std::cout, std::cerr);

    if (!HasDisplay()) {
        std::cerr << "Korvex: no display. Table windows need one; for scripts use the batch "
                     "options (korvex /?).\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvex"));
    QApplication::setOrganizationName(QStringLiteral("Quen"));
    // The process ends when the last table window is destroyed, not when a box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList tables;
    for (const std::string& arg : args) tables << QString::fromLocal8Bit(arg.c_str());
    TmainHid hid(tables);
    hid.FormCreate();
    return app.exec();
}

}  // namespace korvex
