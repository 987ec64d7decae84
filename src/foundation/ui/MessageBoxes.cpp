#include "foundation/ui/MessageBoxes.h"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "foundation/Errors.h"

namespace korvex {

namespace {

struct TKindLook {
    const char* caption;
    QMessageBox::Icon icon;
};

TKindLook LookOf(TCaptionKind kind) {
    switch (kind) {
        case TCaptionKind::Error: return {"Nastala chyba:", QMessageBox::Critical};
        case TCaptionKind::Warning: return {"Upozornění", QMessageBox::Warning};
        case TCaptionKind::Information: return {"Informace", QMessageBox::Information};
        case TCaptionKind::Question: return {"Souhlasíte?", QMessageBox::Question};
        case TCaptionKind::QuestionWarning: return {"Souhlasíte?", QMessageBox::Warning};
    }
    return {"", QMessageBox::NoIcon};
}

struct TButtonLook {
    QMessageBox::StandardButton button;
    const char* text;
    TBoxAnswer answer;
};

constexpr TButtonLook kButtons[] = {
    {QMessageBox::Ok, "&OK", TBoxAnswer::Ok},
    {QMessageBox::Cancel, "&Zrušit", TBoxAnswer::Cancel},
    {QMessageBox::Yes, "&Ano", TBoxAnswer::Yes},
    {QMessageBox::No, "&Ne", TBoxAnswer::No},
    {QMessageBox::Abort, "&Přerušit", TBoxAnswer::Abort},
    {QMessageBox::Retry, "&Znovu", TBoxAnswer::Retry},
    {QMessageBox::Ignore, "&Ignorovat", TBoxAnswer::Ignore},
};

QMessageBox::StandardButtons ButtonsOf(TButtonSet set) {
    switch (set) {
        case TButtonSet::Ok: return QMessageBox::Ok;
        case TButtonSet::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case TButtonSet::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case TButtonSet::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case TButtonSet::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
        case TButtonSet::AbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

TBoxAnswer AnswerOf(int result) {
    for (const auto& b : kButtons)
        if (result == b.button) return b.answer;
    return TBoxAnswer::None;
}

bool CanShowBoxes() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

TBoxAnswer RunBox(const QString& text, TCaptionKind kind, const QString& captionText,
                  TButtonSet buttons, bool topMost) {
    if (!CanShowBoxes()) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return TBoxAnswer::None;
    }
    // The box blocks every window of the program; afterwards the window that was active
    // before gets the focus back.
    QPointer<QWidget> previous = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = MakeMessageBox(previous, text, kind, captionText, buttons);
    if (topMost) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int result = box->exec();
    box.reset();
    if (previous) previous->activateWindow();
    return AnswerOf(result);
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            TCaptionKind kind, const QString& captionText,
                                            TButtonSet buttons) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setText(text);
    box->setTextFormat(Qt::PlainText);
    if (captionText.isNull()) {
        const TKindLook look = LookOf(kind);
        box->setWindowTitle(QString::fromUtf8(look.caption));
        box->setIcon(look.icon);
    } else {
        box->setWindowTitle(captionText);
        box->setIcon(QMessageBox::NoIcon);
    }
    box->setStandardButtons(ButtonsOf(buttons));
    for (const auto& b : kButtons)
        if (QAbstractButton* button = box->button(b.button)) button->setText(QString::fromUtf8(b.text));
    if (buttons == TButtonSet::AbortRetryIgnore) box->setDefaultButton(QMessageBox::Retry);
    return box;
}

TBoxAnswer ShowMessageBox(const QString& text, TCaptionKind kind, TButtonSet buttons, bool topMost) {
    return RunBox(text, kind, QString(), buttons, topMost);
}

TBoxAnswer ShowMessageBox(const QString& text, const QString& captionText, TButtonSet buttons,
                          bool topMost) {
    return RunBox(text, TCaptionKind::Error, captionText.isNull() ? QString("") : captionText,
                  buttons, topMost);
}

void ErrorBox(const QString& text) { ShowMessageBox(text, TCaptionKind::Error, TButtonSet::Ok); }
void WarningBox(const QString& text) { ShowMessageBox(text, TCaptionKind::Warning, TButtonSet::Ok); }
void InfoBox(const QString& text) { ShowMessageBox(text, TCaptionKind::Information, TButtonSet::Ok); }

namespace {

// A confirmation that could not be shown ends the calling command silently.
TBoxAnswer Confirm(const QString& text, bool warningIcon, TButtonSet buttons, bool topMost) {
    const TCaptionKind kind = warningIcon ? TCaptionKind::QuestionWarning : TCaptionKind::Question;
    const TBoxAnswer answer = ShowMessageBox(text, kind, buttons, topMost);
    if (answer == TBoxAnswer::None) throw EAbort();
    return answer;
}

}  // namespace

bool ConfirmOkCancel(const QString& text, bool warningIcon) {
    return Confirm(text, warningIcon, TButtonSet::OkCancel, false) == TBoxAnswer::Ok;
}

bool AskYesNo(const QString& text, bool warningIcon) {
    return Confirm(text, warningIcon, TButtonSet::YesNo, false) == TBoxAnswer::Yes;
}

TBoxAnswer AskYesNoCancel(const QString& text, bool warningIcon) {
    return Confirm(text, warningIcon, TButtonSet::YesNoCancel, true);
}

bool AskRetryCancel(const QString& text) {
    const TBoxAnswer answer = ShowMessageBox(text, TCaptionKind::Warning, TButtonSet::RetryCancel, true);
    if (answer == TBoxAnswer::None) throw EAbort();
    return answer == TBoxAnswer::Retry;
}

void MessageDlg(const QString& text, TMsgDlgType type) {
    static const char* const kCaptions[] = {"Upozornění", "Chyba", "Informace", "Potvrzení"};
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Information, QMessageBox::Question};
    const auto i = static_cast<size_t>(type);
    if (!CanShowBoxes()) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(kIcons[i], QString::fromUtf8(kCaptions[i]), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("&OK"));
    box.exec();
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("&OK"));
    dialog.setCancelButtonText(QString::fromUtf8("&Zrušit"));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}

}  // namespace korvex
