// Table text at the Qt boundary: bytes in a table's code page to and from QString, through the
// program's own code page tables (foundation/CodePage.h), so a table reads the same on every
// machine. The one place where grid and window code converts values, labels and field names.
#pragma once

#include <string>

#include <QString>

namespace korvex {

// `codePage` 0 (or one the program does not know) means the program's ANSI code page. A byte
// the code page leaves undefined shows as U+FFFD; display never fails.
QString TableToQString(const std::string& bytes, int codePage);
// Raises ECodePageError naming the character when the code page cannot hold it, so that text
// typed into a table is never stored with characters quietly replaced.
std::string QStringToTable(const QString& text, int codePage);

}  // namespace korvex
