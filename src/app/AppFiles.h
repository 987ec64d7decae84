// Small file helpers of the table window's handlers.
#pragma once

#include <QFile>
#include <QString>

#include "foundation/Errors.h"
#include "grid/TableText.h"

namespace korvex {

inline QString WithSeparator(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// A whole text file of the program (8-bit, the default code page) as a QString.
inline QString ReadFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Exception((path + ": " + file.errorString()).toStdString());
    return TableToQString(file.readAll().toStdString(), 0);
}

// Writes `text` in the default code page, replacing the file.
inline void WriteFileText(const QString& path, const QString& text) {
    QFile file(path);
    const std::string bytes = QStringToTable(text, 0);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw Exception((path + ": " + file.errorString()).toStdString());
}

}  // namespace korvex
