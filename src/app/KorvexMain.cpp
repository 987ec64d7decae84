#include "app/KorvexMain.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/batch/BatchCommandLine.h"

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
    if (IsBatchCommandLine(args)) return RunBatch(args, std::cout, std::cerr);

    if (!HasDisplay()) {
        std::cerr << "Korvex: no display. Table windows need one; for scripts use the batch "
                     "options (korvex /?).\n";
        return 1;
    }

    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvex"));
    window.setCentralWidget(new QLabel(QStringLiteral("The table engine is not built yet.")));
    window.resize(640, 400);
    window.show();
    return app.exec();
}

}  // namespace korvex
