#include "grid/EditMask.h"

#include <QStringList>

namespace korvex {

namespace {

// Characters that mean something in the editor's mask syntax; as literals they are escaped.
bool IsInputMaskMeta(QChar c) {
    return QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c);
}

// The end of the mask proper: the mask may be followed by ";save-literals" and ";blank".
// An escaped ";" belongs to the mask.
QStringList SplitFields(const QString& text) {
    QStringList fields{QString()};
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            fields.back() += text.mid(i, 2);
            ++i;
        } else if (text[i] == QLatin1Char(';') && fields.size() < 3) {
            fields << QString();
        } else {
            fields.back() += text[i];
        }
    }
    return fields;
}

}  // namespace

TEditMask::TEditMask(const QString& mask) {
    const QStringList fields = SplitFields(mask);
    const QString& body = fields[0];
    if (fields.size() > 1) m_saveLiterals = fields[1] != QLatin1String("0");
    if (fields.size() > 2 && !fields[2].isEmpty()) m_blank = fields[2][0];
    QString out;
    auto literal = [&](QChar c) {
        if (IsInputMaskMeta(c)) out += QLatin1Char('\\');
        out += c;
        m_slots.push_back(TSlot::Literal);
    };
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        switch (c.unicode()) {
            case '!': break;  // leading blanks are dropped from the text anyway
            case '>': out += QLatin1Char('>'); break;
            case '<':
                if (i + 1 < body.size() && body[i + 1] == QLatin1Char('>')) {
                    out += QLatin1Char('!');  // case as typed
                    ++i;
                } else {
                    out += QLatin1Char('<');
                }
                break;
            case '\\':
                if (i + 1 < body.size()) literal(body[++i]);
                break;
            case 'L': out += QLatin1Char('A'); m_slots.push_back(TSlot::Required); break;
            case 'l': out += QLatin1Char('a'); m_slots.push_back(TSlot::Optional); break;
            case 'A': out += QLatin1Char('N'); m_slots.push_back(TSlot::Required); break;
            case 'a': out += QLatin1Char('n'); m_slots.push_back(TSlot::Optional); break;
            case 'C': out += QLatin1Char('X'); m_slots.push_back(TSlot::RequiredAny); break;
            case 'c': out += QLatin1Char('x'); m_slots.push_back(TSlot::Optional); break;
            case '0': out += QLatin1Char('9'); m_slots.push_back(TSlot::Required); break;
            case '9': out += QLatin1Char('0'); m_slots.push_back(TSlot::Optional); break;
            case '#': out += QLatin1Char('#'); m_slots.push_back(TSlot::Optional); break;
            case '_': literal(QLatin1Char(' ')); break;
            default: literal(c);
        }
    }
    if (m_slots.empty()) return;
    m_inputMask = out + QLatin1Char(';') + m_blank;
}

bool TEditMask::Complete(const QString& shownText) const {
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] != TSlot::Required && m_slots[i] != TSlot::RequiredAny) continue;
        const QChar c = static_cast<int>(i) < shownText.size() ? shownText[static_cast<int>(i)] : m_blank;
        if (c == m_blank || (c == QLatin1Char(' ') && m_slots[i] != TSlot::RequiredAny)) return false;
    }
    return true;
}

QString TEditMask::FieldText(const QString& shownText) const {
    QString text;
    for (size_t i = 0; i < m_slots.size() && static_cast<int>(i) < shownText.size(); ++i) {
        const QChar c = shownText[static_cast<int>(i)];
        if (m_slots[i] == TSlot::Literal) {
            if (m_saveLiterals) text += c;
        } else {
            text += c == m_blank ? QLatin1Char(' ') : c;
        }
    }
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

}  // namespace korvex
