// Table text at the Qt boundary: bytes in a table's code page to and from QString. The one
// place where grid and window code converts values, labels and field names.
#pragma once

#include <string>

#include <QString>

namespace korvex {

// `codePage` 0 means the process's default ANSI code page (1250).
QString TableToQString(const std::string& bytes, int codePage);
std::string QStringToTable(const QString& text, int codePage);

}  // namespace korvex
