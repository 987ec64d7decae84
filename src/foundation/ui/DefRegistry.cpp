#include "foundation/ui/DefRegistry.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <array>
#include <cstdio>

#include "foundation/Errors.h"
#include "foundation/ui/FontText.h"

namespace korvex {

namespace {

// Each root is a store of its own: QSettings would otherwise let the user scope read the
// machine's values (and on Windows HKCU read HKLM).
std::unique_ptr<QSettings> Isolated(std::unique_ptr<QSettings> settings) {
    settings->setFallbacksEnabled(false);
    return settings;
}

// The settings file of `key` on `root`, and the key's group inside it; nullptr for a root or a
// path that has no place in the settings.
std::unique_ptr<QSettings> SettingsFor(int root, const QString& key, QString& group) {
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    if (root == kRootClasses) {
#ifdef Q_OS_WIN
        group.clear();
        return Isolated(std::make_unique<QSettings>(
            "HKEY_CLASSES_ROOT\\" + parts.join(u'\\'), QSettings::NativeFormat));
#else
        group = parts.join(u'/');
        return Isolated(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    QStringLiteral("Quen"),
                                                    QStringLiteral("Classes")));
#endif
    }
    if (root != kRootMachine && root != kRootUser) return nullptr;
    if (parts.size() < 3 || parts[0].compare(u"Software", Qt::CaseInsensitive) != 0) return nullptr;
    group = parts.mid(3).join(u'/');
    const auto scope = root == kRootMachine ? QSettings::SystemScope : QSettings::UserScope;
    return Isolated(std::make_unique<QSettings>(QSettings::NativeFormat, scope, parts[1], parts[2]));
}

bool GroupExists(QSettings& settings, const QString& group) {
    settings.beginGroup(group);
    const bool exists = !settings.allKeys().isEmpty() || !settings.childGroups().isEmpty();
    settings.endGroup();
    return exists;
}

// QSettings takes "/" and "\" in a name for group separators; a value name may hold them. The
// key's own (unnamed) value is "Default", the name QSettings gives it in the Windows registry.
QString EscapeName(QString name) {
    if (name.isEmpty()) return QStringLiteral("Default");
    return name.replace(u'/', QStringLiteral("%2F")).replace(u'\\', QStringLiteral("%5C"));
}

QString UnescapeName(QString name) {
    return name.replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%5C"), QStringLiteral("\\"));
}

void DefaultWarning(const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Upozornění"), text, QMessageBox::Ok);
        box.exec();
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

struct TRegistryState {
    QString baseKey;
    std::array<std::unique_ptr<TDefRegistry>, 3> roots;
    TRegistryWarning warning = DefaultWarning;
};

TRegistryState& State() {
    static TRegistryState state;
    return state;
}

}  // namespace

TDefRegistry::TDefRegistry(int root) : m_root(root) {}

TDefRegistry::TDefRegistry(int root, bool mayCreate, const QString& key) : m_root(root) {
    if (!OpenKey(key, mayCreate))
        throw Exception(QStringLiteral("Nelze otevřít klíč %1 systémového registru!")
                            .arg(key)
                            .toStdString());
}

TDefRegistry::~TDefRegistry() = default;

bool TDefRegistry::OpenKey(const QString& key, bool mayCreate) {
    QString group;
    std::unique_ptr<QSettings> settings = SettingsFor(m_root, key, group);
    if (!settings) return false;
    if (!GroupExists(*settings, group) && (!mayCreate || !settings->isWritable())) return false;
    m_settings = std::move(settings);
    m_group = group;
    m_path = key;
    return true;
}

void TDefRegistry::CloseKey() {
    m_settings.reset();
    m_group.clear();
    m_path.clear();
}

QString TDefRegistry::Name(const QString& name) const {
    return m_group.isEmpty() ? EscapeName(name) : m_group + u'/' + EscapeName(name);
}

QString TDefRegistry::ReadString(const QString& name, const QString& def) const {
    if (!m_settings) return def;
    const QVariant value = m_settings->value(Name(name));
    if (value.typeId() != QMetaType::QString) return def;  // missing, binary, number
    QString text = value.toString();
    if (text.isEmpty()) return def;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text;
}

int TDefRegistry::ReadInteger(const QString& name, int def) const {
    if (!m_settings) return def;
    const QVariant value = m_settings->value(Name(name));
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return static_cast<int>(static_cast<quint32>(value.toULongLong()));
        case QMetaType::QString: {
            bool ok = false;
            const int number = value.toString().toInt(&ok);
            return ok ? number : def;
        }
        default:
            return def;
    }
}

void TDefRegistry::WriteString(const QString& name, const QString& value) {
    if (!m_settings) throw EInvalidOperation("No registry key is open");
    m_settings->setValue(Name(name), value);
}

void TDefRegistry::WriteInteger(const QString& name, int value) {
    if (!m_settings) throw EInvalidOperation("No registry key is open");
    m_settings->setValue(Name(name), value);
}

bool TDefRegistry::ValueExists(const QString& name) const {
    return m_settings && m_settings->contains(Name(name));
}

void TDefRegistry::DeleteValue(const QString& name) {
    if (m_settings) m_settings->remove(Name(name));
}

QStringList TDefRegistry::ValueNames() const {
    if (!m_settings) return {};
    m_settings->beginGroup(m_group);
    QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    for (QString& name : names) name = UnescapeName(name);
    return names;
}

QStringList TDefRegistry::KeyNames() const {
    if (!m_settings) return {};
    m_settings->beginGroup(m_group);
    const QStringList names = m_settings->childGroups();
    m_settings->endGroup();
    return names;
}

bool TDefRegistry::Flush() {
    if (!m_settings) return true;
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void OpenRegistries(const QString& baseKey) {
    TRegistryState& state = State();
    state.baseKey = baseKey.endsWith(u'\\') ? baseKey.chopped(1) : baseKey;
    for (int root = kRootMachine; root <= kRootClasses; ++root)
        state.roots[static_cast<size_t>(root - 1)] = std::make_unique<TDefRegistry>(root);
}

void CloseRegistries(int which) {
    TRegistryState& state = State();
    for (int root = kRootMachine; root <= kRootClasses; ++root) {
        if (which != 0 && which != root) continue;
        try {
            state.roots[static_cast<size_t>(root - 1)].reset();
        } catch (...) {  // closing never fails a command
        }
    }
}

QString RegistryBaseKey() { return State().baseKey; }

TDefRegistry* RegistryAt(int root, const QString& subKey, bool mayCreate) {
    TRegistryState& state = State();
    if (root < kRootMachine || root > kRootClasses) return nullptr;
    TDefRegistry* registry = state.roots[static_cast<size_t>(root - 1)].get();
    if (!registry) {
        state.warning(QStringLiteral("Regsitry closed!"));
        throw EAbort();
    }
    QString path = root == kRootClasses ? QString() : state.baseKey;
    if (!subKey.isEmpty() && !subKey.startsWith(u'\\')) path += u'\\';
    path += subKey;
    return registry->OpenKey(path, mayCreate) ? registry : nullptr;
}

QString ReadRegString(int root, const QString& subKey, const QString& name, const QString& def) {
    const TDefRegistry* registry = RegistryAt(root, subKey, false);
    return registry ? registry->ReadString(name, def) : def;
}

void WriteRegString(int root, const QString& subKey, const QString& name, const QString& value) {
    if (TDefRegistry* registry = RegistryAt(root, subKey, true)) {
        registry->WriteString(name, value);
        registry->Flush();
    }
}

bool ReadRegFont(int root, const QString& subKey, const QString& name, TFontDesc& font) {
    const QString text = ReadRegString(root, subKey, name, QString());
    return !text.isEmpty() && FontFromText(text, font);
}

void WriteRegFont(int root, const QString& subKey, const QString& name, const TFontDesc& font) {
    WriteRegString(root, subKey, name, FontToText(font));
}

void SetRegistryWarningHandler(TRegistryWarning handler) {
    State().warning = handler ? handler : DefaultWarning;
}

}  // namespace korvex
