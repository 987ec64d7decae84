// TFloatList: the small floating pick list. The caller fills List(), places and sizes the
// window and calls Pick(), or shows it modelessly and keeps adding lines (a live list). Closing
// only hides it. UI thread only.
#pragma once

#include <functional>

#include <QDialog>

class QListWidget;

namespace korvex {

class TFloatList : public QDialog {
    Q_OBJECT
public:
    explicit TFloatList(QWidget* owner = nullptr);

    QListWidget* List() const { return m_list; }

    // Releasing the left button over an item chooses it.
    bool ClickToChoose = false;
    // While showing, the list holds the mouse, so that a release anywhere reaches it and a
    // release outside the window cancels.
    bool Capture = false;
    // Runs as the window closes (modeless use releases its resources there).
    std::function<void(TFloatList*)> OnClose;

    // Shows the list modally; the chosen row, or -1. With `aborting` a cancel raises EAbort.
    int Pick(bool aborting = false);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool HandleRelease(const QMouseEvent* event);

    QListWidget* m_list;
};

}  // namespace korvex
