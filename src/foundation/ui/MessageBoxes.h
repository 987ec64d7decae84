// The program's message boxes: every error, warning, information and question goes through
// these helpers, so captions, icons and button texts are the same everywhere. Each helper
// blocks until the box closes; UI thread only.
#pragma once

#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

namespace korvex {

// Caption kinds: the caption and icon of a box.
enum class TCaptionKind { Error = 0, Warning = 1, Information = 2, Question = 3, QuestionWarning = 4 };

// Button sets: 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel, 4 Retry/Cancel,
// 5 Abort/Retry/Ignore with Retry as the default.
enum class TButtonSet { Ok = 0, OkCancel = 1, YesNo = 2, YesNoCancel = 3, RetryCancel = 4,
                        AbortRetryIgnore = 5 };

// The answer of a box; None when the box could not be shown.
enum class TBoxAnswer { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };

void ErrorBox(const QString& text);
void WarningBox(const QString& text);
void InfoBox(const QString& text);
bool ConfirmOkCancel(const QString& text, bool warningIcon = false);
bool AskYesNo(const QString& text, bool warningIcon = false);
TBoxAnswer AskYesNoCancel(const QString& text, bool warningIcon = false);
bool AskRetryCancel(const QString& text);

// The common base. `kind` selects caption and icon; a caller's `captionText` (used when
// `kind` is empty) is shown without an icon.
TBoxAnswer ShowMessageBox(const QString& text, TCaptionKind kind, TButtonSet buttons,
                          bool topMost = false);
TBoxAnswer ShowMessageBox(const QString& text, const QString& captionText, TButtonSet buttons,
                          bool topMost = false);

// Builds the box without showing it (for callers that place it themselves and for tests).
// `captionText` null means "use the kind's caption and icon".
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text,
                                            TCaptionKind kind, const QString& captionText,
                                            TButtonSet buttons);

// The toolkit's standard message dialog, with its own Czech captions ("Upozornění", "Chyba",
// "Informace", "Potvrzení"); used for a few messages that look different from the boxes above.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };
void MessageDlg(const QString& text, TMsgDlgType type);

// A one-line text input with "&OK" and "&Zrušit"; false when cancelled.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

}  // namespace korvex
