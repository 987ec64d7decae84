// TmainHid: the hidden owner of the process-wide state of the windowed program: the list of
// table windows, the arguments still to open, the shared font and the program folder. It
// opens the settings roots on the base key and reads the shared font ("Font") from the user
// root; the last table window closes the roots and ends the process. Shows no window; UI
// thread only.
#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include "foundation/ui/FontText.h"

namespace korvex {

class TTableWindow;

class TmainHid : public QObject {
    Q_OBJECT
public:
    // `arguments`: the table files of the command line (the batch decision is already made).
    explicit TmainHid(QStringList arguments, QObject* parent = nullptr);
    ~TmainHid() override;

    // The one instance; nullptr before it is created and after it is gone.
    static TmainHid* Instance();

    // Creates and shows the first table window.
    TTableWindow* FormCreate();

    const std::vector<TTableWindow*>& Windows() const { return m_windows; }
    void AddWindow(TTableWindow* window);
    void RemoveWindow(TTableWindow* window);

    // Arguments not opened yet; absent once used up.
    std::optional<QStringList>& Arguments() { return m_arguments; }
    // Takes the next argument into `window`; more arguments open a new window each.
    void OpenNextArgument(TTableWindow& window);

    QFont SharedFont() const { return ToQFont(m_sharedFont); }
    // Makes `font` the shared font of later windows and stores it as "Font" in the user root.
    void SetSharedFont(const QFont& font);
    QString ProgramFolder() const { return m_programFolder; }
    bool Closing() const { return m_closing; }

private:
    std::vector<TTableWindow*> m_windows;
    std::optional<QStringList> m_arguments;
    TFontDesc m_sharedFont;  // keeps the stored charset and colour
    QString m_programFolder;
    bool m_closing = false;
};

// Where a window opened from `caller` goes: 16 pixels right of and below it, moved back
// inside the screen and never above or left of its origin.
QRect CascadeGeometry(const QRect& caller, const QRect& screen);

// The base key of the program's settings.
inline constexpr const char* kRegistryBaseKey = "\\Software\\Quen\\Korvex";

// The shared font when the settings hold none: "Tahoma" 8, else "Letter Gothic CE" 9, else
// the platform's default font.
QFont DefaultSharedFont();

}  // namespace korvex
