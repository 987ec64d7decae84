#include "foundation/ui/FDialog.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

namespace korvex {

namespace {

struct TButtonInfo {
    unsigned bit;
    int code;
    const char* caption;
};

// Display order of the buttons.
constexpr TButtonInfo kButtonInfo[] = {
    {fbYes, mrYes, "&Yes"},         {fbNo, mrNo, "&No"},           {fbOK, mrOk, "OK"},
    {fbCancel, mrCancel, "Cancel"}, {fbAbort, mrAbort, "&Abort"},  {fbRetry, mrRetry, "&Retry"},
    {fbIgnore, mrIgnore, "&Ignore"}, {fbAll, mrAll, "&All"},       {fbNoToAll, mrNoToAll, "N&o to All"},
    {fbYesToAll, mrYesToAll, "Yes to &All"}, {fbHelp, mrHelp, "&Help"},
};

// Which button Escape presses: the first present in this order.
constexpr int kEscapeOrder[] = {mrCancel, mrAbort, mrNo,  mrNoToAll, mrIgnore, mrRetry,
                                mrOk,     mrHelp,  mrYes, mrYesToAll, mrAll};

QString CaptionOfCode(int code) {
    for (const auto& b : kButtonInfo)
        if (b.code == code) return QString::fromLatin1(b.caption);
    return QStringLiteral("?");
}

QString WithoutMnemonics(QString caption) {
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// The letter after a single "&"; a "&&" pair does not count.
QChar MnemonicOf(const QString& caption) {
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return {};
}

QStyle::StandardPixmap IconOf(TFDialogKind kind) {
    switch (kind) {
        case TFDialogKind::Warning: return QStyle::SP_MessageBoxWarning;
        case TFDialogKind::Error: return QStyle::SP_MessageBoxCritical;
        case TFDialogKind::Information: return QStyle::SP_MessageBoxInformation;
        case TFDialogKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
        case TFDialogKind::None: break;
    }
    return QStyle::SP_CustomBase;
}

QString CaptionOf(TFDialogKind kind) {
    static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
    return QString::fromLatin1(kCaptions[static_cast<int>(kind)]);
}

constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;

}  // namespace

TFDialog::TFDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void TFDialog::Prepare(const QString& text, TFDialogKind kind, unsigned buttonSet, int helpContext,
                       const QString& caption) {
    m_text = text;
    m_helpContext = helpContext;
    m_icon = kind == TFDialogKind::None ? QIcon() : style()->standardIcon(IconOf(kind));
    QString title = caption.isNull() ? CaptionOf(kind) : caption;
    setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    m_buttons.clear();
    for (const auto& b : kButtonInfo)
        if (buttonSet & b.bit) m_buttons.push_back({QRect(), b.code, CaptionOfCode(b.code).left(15)});
    if (m_buttons.empty()) m_buttons.push_back({QRect(), mrOk, CaptionOfCode(mrOk)});
    m_focused = 0;
    m_mouseButton = -1;
    m_pushed = false;
    if (isVisible()) LayOut();
}

void TFDialog::LayOut() {
    const QFontMetrics fm(font());
    const int cx = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int cy = fm.height();
    const int hMargin = 8 * cx / 4, vMargin = 8 * cy / 8, iconGap = 10 * cx / 4;
    const int textGap = 10 * cy / 8, buttonGap = 4 * cx / 4;
    int buttonWidth = 40 * cx / 4;
    for (const auto& b : m_buttons)
        buttonWidth = std::max(buttonWidth, fm.horizontalAdvance(WithoutMnemonics(b.Caption)) + 8);
    buttonWidth = std::max(buttonWidth, 56);
    const int buttonHeight = std::max(14 * cy / 8, 20);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QRect text = fm.boundingRect(QRect(0, 0, avail.width() / 2, 0), kTextFlags, m_text);
    const int iconSide = m_icon.isNull() ? 0 : style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    int blockWidth = text.width(), blockHeight = text.height();
    if (iconSide > 0) {
        m_iconRect = QRect(hMargin, vMargin, iconSide, iconSide);
        blockWidth += iconSide + iconGap;
        blockHeight = std::max(blockHeight, iconSide);
    } else {
        m_iconRect = QRect();
    }
    m_textRect = QRect(hMargin + blockWidth - text.width(), vMargin, text.width(), text.height());

    const int count = static_cast<int>(m_buttons.size());
    const int rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    const int clientWidth = std::max(blockWidth, rowWidth) + 2 * hMargin;
    const int clientHeight = 2 * vMargin + blockHeight + textGap + buttonHeight;
    int x = (clientWidth - rowWidth) / 2;
    const int y = vMargin + blockHeight + textGap;
    for (auto& b : m_buttons) {
        b.Rect = QRect(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonGap;
    }
    setFixedSize(clientWidth, clientHeight);
    move(avail.center() - QPoint(clientWidth / 2, clientHeight / 2));
}

int TFDialog::EscapeButton() const {
    for (int code : kEscapeOrder)
        for (size_t i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i].Code == code) return static_cast<int>(i);
    return -1;
}

void TFDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!m_icon.isNull()) m_icon.paint(&p, m_iconRect);
    p.setPen(palette().windowText().color());
    p.drawText(m_textRect, kTextFlags, m_text);
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = m_buttons[i].Rect;
        option.text = m_buttons[i].Caption;
        option.state = QStyle::State_Enabled;
        option.state |= (i == m_mouseButton && m_pushed) ? QStyle::State_Sunken : QStyle::State_Raised;
        if (i == m_focused) option.state |= QStyle::State_HasFocus;
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    }
}

int TFDialog::ButtonAt(const QPoint& pos) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].Rect.contains(pos)) return static_cast<int>(i);
    return -1;
}

int TFDialog::MnemonicButton(QChar letter) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (MnemonicOf(m_buttons[i].Caption) == letter.toUpper()) return static_cast<int>(i);
    return -1;
}

void TFDialog::PressButton(int index) {
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) return;
    const int code = m_buttons[static_cast<size_t>(index)].Code;
    if (code == mrHelp) return;  // the program has no help file; the dialog stays
    done(code);
}

void TFDialog::MoveFocus(int step, bool wrap) {
    const int count = static_cast<int>(m_buttons.size());
    int next = m_focused + step;
    if (next < 0 || next >= count) {
        if (!wrap) return;
        next = (next + count) % count;
    }
    m_focused = next;
    update();
}

void TFDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (alt && key >= Qt::Key_A && key <= Qt::Key_Z) {
        PressButton(MnemonicButton(QChar(key)));
        return;
    }
    switch (key) {
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space: PressButton(m_focused); break;
        case Qt::Key_Tab: MoveFocus(1, true); break;
        case Qt::Key_Backtab: MoveFocus(-1, true); break;
        case Qt::Key_Right: MoveFocus(1, false); break;
        case Qt::Key_Left: MoveFocus(-1, false); break;
        case Qt::Key_Escape: PressButton(EscapeButton()); break;
        default: event->ignore(); return;
    }
    event->accept();
}

bool TFDialog::focusNextPrevChild(bool) { return false; }

void TFDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_mouseButton = ButtonAt(event->position().toPoint());
    if (m_mouseButton < 0) return;
    m_focused = m_mouseButton;
    m_pushed = true;
    grabMouse();
    update();
}

void TFDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_mouseButton < 0) return;
    const bool over = ButtonAt(event->position().toPoint()) == m_mouseButton;
    if (over != m_pushed) {
        m_pushed = over;
        update();
    }
}

void TFDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mouseButton < 0 || event->button() != Qt::LeftButton) return;
    releaseMouse();
    const int pressed = m_mouseButton;
    const bool over = ButtonAt(event->position().toPoint()) == pressed;
    m_mouseButton = -1;
    m_pushed = false;
    update();
    if (over) PressButton(pressed);
}

void TFDialog::closeEvent(QCloseEvent* event) {
    // Closing by the title bar counts as Escape.
    const int escape = EscapeButton();
    setResult(escape >= 0 ? m_buttons[static_cast<size_t>(escape)].Code : mrCancel);
    QDialog::closeEvent(event);
}

void TFDialog::showEvent(QShowEvent* event) {
    LayOut();
    QDialog::showEvent(event);
}

int DialogMessage(const QString& text, TFDialogKind kind, unsigned buttonSet, int helpContext) {
    TFDialog dialog(QApplication::activeWindow());
    dialog.Prepare(text, kind, buttonSet, helpContext);
    return dialog.exec();
}

namespace {

struct TRememberedType {
    TFDialogKind kind;
    unsigned buttons;
    const char* caption;  // nullptr: the kind's own
    bool answersDefault;
};

constexpr TRememberedType kRememberedTypes[] = {
    {TFDialogKind::Information, fbOK, nullptr, true},
    {TFDialogKind::Warning, fbOK, nullptr, true},
    {TFDialogKind::Confirmation, fbYes | fbNo, nullptr, false},
    {TFDialogKind::Warning, fbYes | fbNo, nullptr, false},
    {TFDialogKind::Confirmation, fbOK | fbCancel, nullptr, false},
    {TFDialogKind::Warning, fbRetry | fbIgnore, "Confirm", false},
    {TFDialogKind::Error, fbRetry | fbIgnore, nullptr, false},
    {TFDialogKind::Error, fbOK, nullptr, true},
};

std::unique_ptr<QStringList>& DoNotWarnHolder() {
    static std::unique_ptr<QStringList> list;
    return list;
}

}  // namespace

int DialogMessageRemembered(const QString& text, int type, QStringList* list, int defaultResult,
                            const QString& key) {
    if (list && list->contains(key)) return defaultResult;
    const TRememberedType& t = kRememberedTypes[std::clamp(type, 0, 7)];
    TFDialog dialog(QApplication::activeWindow());
    dialog.Prepare(text, t.kind, t.buttons, 0,
                   t.caption ? QString::fromLatin1(t.caption) : QString());
    const int pressed = dialog.exec();
    if (list && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) && !list->contains(key))
        list->append(key);
    return t.answersDefault ? defaultResult : pressed;
}

QStringList* DoNotWarnList() { return DoNotWarnHolder().get(); }

QStringList& EnsureDoNotWarnList() {
    auto& list = DoNotWarnHolder();
    if (!list) list = std::make_unique<QStringList>();
    return *list;
}

void WarnCannotWrite(const QString& path) {
    const QFileInfo info(path);
    const QString first = QString::fromUtf8("Nelze zapisovat do souboru\n") + path;
    if (!info.exists()) {
        DialogMessage(first, TFDialogKind::Error, fbOK);
        return;
    }
    const QString key = info.fileName();
    const QString text = first + QString::fromUtf8("\n\nZřejmě je chráněn proti zápisu...\n\n") +
                         QString::fromUtf8("Chcete být i příště upozorňován o tomto souboru...");
    if (DialogMessageRemembered(text, 3, DoNotWarnList(), mrNo, key) == mrNo) {
        QStringList& list = EnsureDoNotWarnList();
        if (!list.contains(key)) list.append(key);
    }
}

}  // namespace korvex
