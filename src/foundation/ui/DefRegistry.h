// Settings with defaults, kept in the registry form: roots, key paths such as
// "\Software\Quen\Korvex\Favourites" and value names. Backed by QSettings in the native format:
// the registry on Windows, the platform's settings file elsewhere, where "\Software\<organisation>
// \<application>" names the file and the rest of the path its group. The classes root (3) is the
// file of organisation "Quen", application "Classes". Used from the user-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace korvex {

enum TRegistryRoot : int { kRootMachine = 1, kRootUser = 2, kRootClasses = 3 };

class TDefRegistry {
public:
    // On a root, with no key open yet.
    explicit TDefRegistry(int root);
    // Opens `key`, creating it when allowed; raises Exception
    // "Nelze otevřít klíč <key> systémového registru!" when it cannot be opened.
    TDefRegistry(int root, bool mayCreate, const QString& key);
    ~TDefRegistry();
    TDefRegistry(const TDefRegistry&) = delete;
    TDefRegistry& operator=(const TDefRegistry&) = delete;

    int Root() const { return m_root; }
    // Opens `key` (an absolute path); false when it does not exist and may not be created, or
    // cannot be written to be created.
    bool OpenKey(const QString& key, bool mayCreate);
    void CloseKey();
    QString CurrentPath() const { return m_path; }

    // `def` when the value is missing, empty or not a string; else its text up to a first NUL.
    QString ReadString(const QString& name, const QString& def) const;
    // `def` when the value is missing or not an integer. Settings files store numbers as text,
    // so there a text holding a decimal integer reads as that integer.
    int ReadInteger(const QString& name, int def) const;
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    bool ValueExists(const QString& name) const;
    void DeleteValue(const QString& name);
    QStringList ValueNames() const;
    QStringList KeyNames() const;
    // Writes pending changes; false when the store could not be written.
    bool Flush();

private:
    QString Name(const QString& name) const;  // the value's name inside the settings file

    int m_root;
    std::unique_ptr<QSettings> m_settings;  // the settings file of the open key
    QString m_group;                        // the key inside it, "/"-separated
    QString m_path;
};

// The process-wide registry objects, one per root, bound to the base key.
// Stores `baseKey` without one trailing backslash and opens the three roots.
void OpenRegistries(const QString& baseKey);
// 0 closes all three; 1 to 3 close that root.
void CloseRegistries(int which);
QString RegistryBaseKey();

// The root's object opened on base key + "\" + subKey (root 3: subKey alone), or nullptr when
// that key cannot be opened. When the root is closed, warns "Regsitry closed!" and raises EAbort.
TDefRegistry* RegistryAt(int root, const QString& subKey, bool mayCreate);
QString ReadRegString(int root, const QString& subKey, const QString& name, const QString& def);
// Nothing when the key cannot be opened.
void WriteRegString(int root, const QString& subKey, const QString& name, const QString& value);

struct TFontDesc;
// False when the value is missing, empty or not a complete font text (see FontText.h).
bool ReadRegFont(int root, const QString& subKey, const QString& name, TFontDesc& font);
void WriteRegFont(int root, const QString& subKey, const QString& name, const TFontDesc& font);

// Who shows the registry's warning; by default a warning box, or standard error without a GUI.
using TRegistryWarning = void (*)(const QString& text);
void SetRegistryWarningHandler(TRegistryWarning handler);

}  // namespace korvex
