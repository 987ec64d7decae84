#include "transfer/ui/Progress.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ui/MessageBoxes.h"

namespace korvex {

TFProgress::TFProgress(int64_t total, QWidget* parent, bool confirmAbort)
    : QDialog(parent, Qt::Tool), m_total(total), m_confirmAbort(confirmAbort) {
    setWindowTitle(QStringLiteral("Progress"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_what = new QLabel(this);
    m_what->setVisible(false);
    layout->addWidget(m_what);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(280);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    m_abortButton = new QPushButton(QStringLiteral("&Abort"), this);
    m_abortButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_abortButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_abortButton, &QPushButton::clicked, this, &TFProgress::AbortBtnClick);
}

int TFProgress::Percent(int64_t done, int64_t total) {
    if (total <= 0) return 100;
    const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

int TFProgress::Position() const { return m_bar->value(); }

void TFProgress::Progress(TDataSet&, int64_t done, bool& abort) { Report(done, m_total, abort); }

void TFProgress::Progress(const std::string& what, int64_t done, int64_t total, bool& abort) {
    const QString caption = QString::fromLocal8Bit(what);
    if (m_what->text() != caption) {
        m_what->setText(caption);
        m_what->setVisible(!caption.isEmpty());
    }
    Report(done, total, abort);
}

void TFProgress::Report(int64_t done, int64_t total, bool& abort) {
    const bool first = !isVisible();
    if (first || !m_lastRefresh.isValid() || m_lastRefresh.elapsed() >= kRefreshMs ||
        (total > 0 && done >= total)) {
        if (first) show();
        m_bar->setValue(Percent(done, total));
        // Input first (the Abort button), then the paint of the new value.
        QApplication::processEvents(QEventLoop::AllEvents);
        m_lastRefresh.start();
    }
    if (m_abort) abort = true;
}

void TFProgress::AbortBtnClick() {
    if (m_abort || m_asking) return;
    if (m_confirmAbort) {
        m_asking = true;
        const bool yes = AskYesNo(QStringLiteral("Do you really want to abort this operation?"), true);
        m_asking = false;
        if (!yes) return;
    }
    m_abort = true;
    m_abortButton->setEnabled(false);
}

void TFProgress::reject() { AbortBtnClick(); }

}  // namespace korvex
