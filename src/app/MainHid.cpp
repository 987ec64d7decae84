#include "app/MainHid.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include "app/TableWindow.h"
#include "engine/EngineError.h"
#include "foundation/Errors.h"
#include "foundation/ui/DefRegistry.h"

namespace korvex {

namespace {

TmainHid* g_instance = nullptr;

}  // namespace

TmainHid::TmainHid(QStringList arguments, QObject* parent) : QObject(parent) {
    g_instance = this;
    // Opening a table makes its folder the current one: the paths of the command line are
    // taken against the folder the program started in, before anything opens.
    for (QString& arg : arguments) arg = QFileInfo(arg).absoluteFilePath();
    if (!arguments.isEmpty()) m_arguments = std::move(arguments);
    m_programFolder = QCoreApplication::applicationDirPath();
    OpenRegistries(QString::fromLatin1(kRegistryBaseKey));
    if (!ReadRegFont(kRootUser, QString(), QStringLiteral("Font"), m_sharedFont)) {
        m_sharedFont = TFontDesc();
        AssignQFont(DefaultSharedFont(), m_sharedFont);
    }
}

TmainHid::~TmainHid() {
    // Windows still open when the program is told to end go now, while the state exists.
    while (!m_windows.empty()) std::unique_ptr<TTableWindow>(m_windows.back()).reset();
    if (g_instance == this) {
        CloseRegistries(0);
        g_instance = nullptr;
    }
}

TmainHid* TmainHid::Instance() { return g_instance; }

TTableWindow* TmainHid::FormCreate() {
    auto* window = new TTableWindow(QDir::currentPath());
    window->show();
    return window;
}

void TmainHid::AddWindow(TTableWindow* window) { m_windows.push_back(window); }

void TmainHid::RemoveWindow(TTableWindow* window) {
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    if (!m_windows.empty() || m_closing) return;
    m_closing = true;
    CloseRegistries(0);
    QCoreApplication::quit();
}

void TmainHid::SetSharedFont(const QFont& font) {
    AssignQFont(font, m_sharedFont);
    WriteRegFont(kRootUser, QString(), QStringLiteral("Font"), m_sharedFont);
}

void TmainHid::OpenNextArgument(TTableWindow& window) {
    if (!m_arguments || m_arguments->isEmpty()) {
        m_arguments.reset();
        return;
    }
    const QString path = m_arguments->takeFirst();
    const bool more = !m_arguments->isEmpty();
    if (!more) m_arguments.reset();
    window.SetCurrentFolder(QFileInfo(path).absolutePath());
    window.RunCommand([&] {
        if (!QFileInfo(path).isFile())
            throw EDBEngineError(kErrFileNotFound, "Table does not exist: " + path.toStdString());
        window.OpenTableFile(path);
    });
    // The new window takes the next argument when it shows.
    if (more) window.NewTableWindow();
}

QRect CascadeGeometry(const QRect& caller, const QRect& screen) {
    QRect r(caller.topLeft() + QPoint(16, 16), caller.size());
    if (r.right() + 1 > screen.right() + 1) r.moveLeft(screen.right() + 1 - r.width());
    if (r.bottom() + 1 > screen.bottom() + 1) r.moveTop(screen.bottom() + 1 - r.height());
    r.moveTopLeft(QPoint(std::max(r.left(), screen.left()), std::max(r.top(), screen.top())));
    return r;
}

QFont DefaultSharedFont() {
    const QStringList families = QFontDatabase::families();
    auto installed = [&](const QString& name) { return families.contains(name, Qt::CaseInsensitive); };
    if (installed("Tahoma")) return QFont("Tahoma", 8);
    if (installed("Letter Gothic CE")) return QFont("Letter Gothic CE", 9);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

}  // namespace korvex
