// TSearchWait: a search's hold on its dataset while it reads records. After `delayMs` it shows
// the busy cursor and from then on lets the windows paint now and then; meanwhile every key
// and click goes nowhere, except Escape, which stops the search (the dataset's scan ends with
// EAbort and leaves the record where it was). Everything is given back when it goes: the
// dataset's progress handler, the cursor and the input gate. UI thread.
#pragma once

#include <cstdint>

#include <QElapsedTimer>
#include <QObject>

#include "engine/DataSet.h"

namespace korvex {

class TSearchWait : public QObject {
    Q_OBJECT
public:
    TSearchWait(TDataSet& dataSet, int delayMs);
    ~TSearchWait() override;
    TSearchWait(const TSearchWait&) = delete;
    TSearchWait& operator=(const TSearchWait&) = delete;

    bool Stopped() const { return m_stopped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick(TDataSet& dataSet, int64_t scanned, int64_t total);

    TDataSet& m_dataSet;
    decltype(TDataSet::OnScanProgress) m_saved;
    QElapsedTimer m_clock;
    int m_delayMs;
    qint64 m_lastEvents = 0;
    bool m_cursor = false;
    bool m_gate = false;
    bool m_stopped = false;
};

}  // namespace korvex
