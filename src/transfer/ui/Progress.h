// TFProgress: the progress window of a long operation started from a dialog (a restructure, a
// copy). Installed as the thread's progress hook (TProgressHookGuard), it shows how far the
// loop is and lets the user stop it with "&Abort"; the loop then ends with the silent abort.
// Reports are cheap: the window is repainted and input handled at most every kRefreshMs,
// so a loop over a million records pays a clock read per record. The window is modal to the
// application while it shows, so nothing else can be started meanwhile. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QElapsedTimer>

#include "transfer/ProgressHook.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvex {

class TFProgress : public QDialog, public TProgressHook {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 200;

    // `total`: the records the loop will visit (0: unknown, shown as done). With
    // `confirmAbort`, "&Abort" asks before it stops the loop.
    explicit TFProgress(int64_t total, QWidget* parent = nullptr, bool confirmAbort = true);

    // After each record of a record loop.
    void Progress(TDataSet& dataSet, int64_t done, bool& abort) override;
    // A step of the engine's own work (an index rebuild, a pack): its own total and caption.
    void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) override;

    // The bar's value: done x 100 / total, 0..100 (100 when the total is 0).
    static int Percent(int64_t done, int64_t total);
    int Position() const;
    bool AbortRequested() const { return m_abort; }
    QPushButton* AbortButton() const { return m_abortButton; }
    QLabel* WhatLabel() const { return m_what; }

    // "&Abort": after the question (when asked for), the next report stops the loop.
    void AbortBtnClick();
    void reject() override;  // Escape and the close box ask as "&Abort" does

private:
    void Report(int64_t done, int64_t total, bool& abort);

    QProgressBar* m_bar;
    QLabel* m_what;
    QPushButton* m_abortButton;
    int64_t m_total;
    bool m_confirmAbort;
    bool m_abort = false;
    bool m_asking = false;
    QElapsedTimer m_lastRefresh;
};

}  // namespace korvex
