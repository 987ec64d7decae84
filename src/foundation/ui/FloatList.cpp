#include "foundation/ui/FloatList.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/Errors.h"

namespace korvex {

TFloatList::TFloatList(QWidget* owner) : QDialog(owner), m_list(new QListWidget(this)) {
    // A tool window of its owner: it stays above it and goes with it.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Seznam:"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_list->currentRow() >= 0) accept();
    });
}

int TFloatList::Pick(bool aborting) {
    const int result = exec() == QDialog::Accepted ? m_list->currentRow() : -1;
    if (aborting && result < 0) throw EAbort();
    return result;
}

void TFloatList::done(int result) {
    QDialog::done(result);
    if (OnClose) OnClose(this);
}

bool TFloatList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        return HandleRelease(static_cast<QMouseEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

bool TFloatList::HandleRelease(const QMouseEvent* event) {
    if (!ClickToChoose || event->button() != Qt::LeftButton) return false;
    if (QListWidgetItem* item = m_list->itemAt(event->position().toPoint())) {
        m_list->setCurrentItem(item);
        accept();
        return true;
    }
    if (Capture && !frameGeometry().contains(event->globalPosition().toPoint())) {
        reject();
        return true;
    }
    return false;
}

void TFloatList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Capture)
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) m_list->viewport()->grabMouse();
        });
}

void TFloatList::hideEvent(QHideEvent* event) {
    if (QWidget::mouseGrabber() == m_list->viewport()) m_list->viewport()->releaseMouse();
    QDialog::hideEvent(event);
}

}  // namespace korvex
