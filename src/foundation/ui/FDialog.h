// TFDialog: the self-drawn message dialog with its own keyboard rules (Tab and the arrows move
// between buttons, Alt+letter presses a button, Escape presses the most cautious one), and the
// do-not-warn-again list of the cannot-write warning. UI thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvex {

// Kinds: icon and caption of a dialog.
enum class TFDialogKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, None = 4 };

// Button bits, in display order; each button closes the dialog with its result code.
enum TFDialogButton : unsigned {
    fbYes = 1u << 0, fbNo = 1u << 1, fbOK = 1u << 2, fbCancel = 1u << 3, fbAbort = 1u << 4,
    fbRetry = 1u << 5, fbIgnore = 1u << 6, fbAll = 1u << 7, fbNoToAll = 1u << 8,
    fbYesToAll = 1u << 9, fbHelp = 1u << 10,
};

// Result codes of the buttons.
enum TFDialogResult : int {
    mrHelp = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
    mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

class TFDialog : public QDialog {
    Q_OBJECT
public:
    struct TButton {
        QRect Rect;
        int Code = mrOk;
        QString Caption;  // at most 15 characters
    };

    explicit TFDialog(QWidget* parent = nullptr);

    // Text, icon and caption of `kind` (a non-null `caption` replaces the kind's), the buttons
    // of `buttonSet` (none gives one OK button) and the help context.
    void Prepare(const QString& text, TFDialogKind kind, unsigned buttonSet, int helpContext = 0,
                 const QString& caption = QString());

    const std::vector<TButton>& Buttons() const { return m_buttons; }
    int FocusedButton() const { return m_focused; }
    QString Text() const { return m_text; }
    // The button Escape presses; -1 when there is none.
    int EscapeButton() const;
    // Lays the dialog out (sizes, button rectangles, centring) from its font and the screen.
    void LayOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int ButtonAt(const QPoint& pos) const;
    int MnemonicButton(QChar letter) const;
    void PressButton(int index);
    void MoveFocus(int step, bool wrap);

    QString m_text;
    QIcon m_icon;
    std::vector<TButton> m_buttons;
    QRect m_iconRect;
    QRect m_textRect;
    int m_focused = 0;
    int m_mouseButton = -1;  // the button the mouse holds down
    bool m_pushed = false;
    int m_helpContext = 0;
};

// Shows a prepared dialog modally and answers the code of the button pressed.
int DialogMessage(const QString& text, TFDialogKind kind, unsigned buttonSet, int helpContext = 0);

// Answers `defaultResult` without showing when `list` holds `key`. Types: 0 information OK,
// 1 warning OK, 2 Yes/No question, 3 Yes/No warning, 4 OK/Cancel question, 5 Retry/Ignore
// warning captioned "Confirm", 6 Retry/Ignore error, 7 error OK; the OK-only types answer
// `defaultResult`, the others the button pressed. With Shift held at the end, `key` joins `list`.
int DialogMessageRemembered(const QString& text, int type, QStringList* list, int defaultResult,
                            const QString& key);

// The process-wide do-not-warn-again list; nullptr until first used.
QStringList* DoNotWarnList();
QStringList& EnsureDoNotWarnList();

// The warning for a file that cannot be written; a "No" keeps it quiet for that file name.
void WarnCannotWrite(const QString& path);

}  // namespace korvex
