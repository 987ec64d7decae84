#include "engine/Session.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

struct TAlias {
    std::string Name;
    std::string DriverName;
    std::map<std::string, std::string> Params;
};

std::vector<TSession*>& SessionList() {
    static std::vector<TSession*> list;
    return list;
}

std::vector<TAlias>& Aliases() {
    static std::vector<TAlias> aliases;
    return aliases;
}

TAlias* FindAlias(const std::string& name) {
    for (TAlias& a : Aliases())
        if (SameTextNoCase(a.Name, name)) return &a;
    return nullptr;
}

const TAlias& AliasOrThrow(const std::string& name) {
    if (const TAlias* a = FindAlias(name)) return *a;
    throw EDBEngineError(kErrInvalidRequest, "Unknown database alias: " + name);
}

}  // namespace

TSession::TSession() { SessionList().push_back(this); }

TSession::~TSession() {
    std::erase(SessionList(), this);
    if (OnDestroy) {
        try {
            OnDestroy(*this);
        } catch (...) {
            // A destructor cannot report; the listener's failure changes nothing here.
        }
    }
}

void TSession::SetSessionName(const std::string& name) {
    if (SameTextNoCase(name, m_name)) {
        m_name = name;
        return;
    }
    if (m_active) throw EDBEngineError(kErrInvalidRequest, "Cannot rename an active session");
    for (const TSession* s : SessionList())
        if (s != this && SameTextNoCase(s->m_name, name))
            throw EDBEngineError(kErrInvalidRequest, "Duplicate session name '" + name + "'");
    m_name = name;
}

void TSession::SetActive(bool active) {
    if (active && m_name.empty())
        throw EDBEngineError(kErrInvalidRequest, "A session needs a name to be active");
    m_active = active;
}

std::vector<std::string> TSession::GetAliasNames() const {
    std::vector<std::string> names;
    for (const TAlias& a : Aliases()) names.push_back(a.Name);
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return UpperAscii(x) < UpperAscii(y); });
    return names;
}

bool TSession::IsAlias(const std::string& name) const { return FindAlias(name) != nullptr; }

std::map<std::string, std::string> TSession::GetAliasParams(const std::string& name) const {
    return AliasOrThrow(name).Params;
}

std::string TSession::GetAliasDriverName(const std::string& name) const {
    return AliasOrThrow(name).DriverName;
}

void TSession::AddAlias(const std::string& name, const std::string& driverName,
                        const std::map<std::string, std::string>& params) {
    if (name.empty()) throw EDBEngineError(kErrInvalidRequest, "An alias needs a name");
    TAlias alias{name, driverName, {}};
    for (const auto& [key, value] : params) alias.Params[UpperAscii(key)] = value;
    if (TAlias* existing = FindAlias(name)) *existing = std::move(alias);
    else Aliases().push_back(std::move(alias));
}

void TSession::AddStandardAlias(const std::string& name, const std::string& path) {
    AddAlias(name, kStandardDriver, {{"PATH", path}});
}

void TSession::DeleteAlias(const std::string& name) {
    std::erase_if(Aliases(), [&](const TAlias& a) { return SameTextNoCase(a.Name, name); });
}

std::string TSession::DatabasePath(const std::string& databaseName) const {
    const TAlias* alias = FindAlias(databaseName);
    if (!alias) return databaseName;
    const auto it = alias->Params.find("PATH");
    if (it == alias->Params.end())
        throw EDBEngineError(kErrInvalidRequest,
                             "Alias " + alias->Name + " is not a folder of table files");
    return it->second;
}

void TSession::AddPassword(const std::string& password) {
    if (password.empty()) return;
    if (std::find(m_passwords.begin(), m_passwords.end(), password) == m_passwords.end())
        m_passwords.push_back(password);
}

void TSession::RemovePassword(const std::string& password) { std::erase(m_passwords, password); }

TSession& Session() {
    static TSession* session = [] {
        static TSession defaultSession;
        defaultSession.SetSessionName(kDefaultSessionName);
        defaultSession.SetActive(true);
        return &defaultSession;
    }();
    return *session;
}

TSession* FindSession(const std::string& name) {
    if (name.empty()) return &Session();
    Session();  // the default session is always in the list
    for (TSession* s : SessionList())
        if (SameTextNoCase(s->SessionName(), name)) return s;
    return nullptr;
}

std::vector<TSession*> Sessions() {
    Session();
    return SessionList();
}

}  // namespace korvex
