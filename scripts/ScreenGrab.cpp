// screengrab OUT.png [WIDTH HEIGHT]: saves the screen of the current display (from its top-left
// corner, WIDTH x HEIGHT when given) as a PNG. Used by scripts/screenshots.sh under Xvfb.
#include <cstdlib>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QGuiApplication app(argc, argv);
    const int width = argc > 3 ? std::atoi(argv[2]) : -1;
    const int height = argc > 3 ? std::atoi(argv[3]) : -1;
    return app.primaryScreen()->grabWindow(0, 0, 0, width, height).save(argv[1]) ? 0 : 1;
}
