#include "grid/TableText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace korvex {

namespace {

constexpr int kDefaultAnsiCodePage = 1250;

QByteArray CodecName(int codePage) {
    if (codePage <= 0) codePage = kDefaultAnsiCodePage;
    if (codePage >= 1250 && codePage <= 1258) return "windows-" + QByteArray::number(codePage);
    return "IBM" + QByteArray::number(codePage);
}

}  // namespace

QString TableToQString(const std::string& bytes, int codePage) {
    QStringDecoder decoder(CodecName(codePage).constData());
    if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string QStringToTable(const QString& text, int codePage) {
    QStringEncoder encoder(CodecName(codePage).constData());
    if (!encoder.isValid()) return text.toLatin1().toStdString();
    const QByteArray bytes = encoder.encode(text);
    return bytes.toStdString();
}

}  // namespace korvex
