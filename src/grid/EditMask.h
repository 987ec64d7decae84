// TEditMask: a field's edit mask ("mask;save-literals;blank", e.g. "!99/99/0000;1;_") read
// once into the input mask the in-place editor takes, the kind of each position, and the rules
// for writing the edited text back: which positions must be filled, and whether the literals
// go into the field. UI thread (it is a value; no state beyond the parsed mask).
#pragma once

#include <vector>

#include <QChar>
#include <QString>

namespace korvex {

class TEditMask {
public:
    TEditMask() = default;
    explicit TEditMask(const QString& mask);

    bool Empty() const { return m_slots.empty(); }
    // The mask in the editor's syntax ("" for no mask).
    const QString& InputMask() const { return m_inputMask; }
    QChar Blank() const { return m_blank; }
    bool SaveLiterals() const { return m_saveLiterals; }
    // Whether every required position of the editor's shown text is filled: a required
    // position is unfilled when it shows the blank, or a space where any character is not
    // asked for.
    bool Complete(const QString& shownText) const;
    // The text the field gets from the editor's shown text: blanks as spaces, the literals
    // only when the mask saves them, trailing spaces dropped.
    QString FieldText(const QString& shownText) const;

private:
    enum class TSlot { Literal, Optional, Required, RequiredAny };
    std::vector<TSlot> m_slots;
    QString m_inputMask;
    QChar m_blank = QLatin1Char('_');
    bool m_saveLiterals = true;
};

}  // namespace korvex
