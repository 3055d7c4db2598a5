#pragma once
// BusyBar: the moving sign of a progress bar that is busy (range 0 to 0,
// the job waits on something that gives no measure). Qt's styles draw such
// a bar still (Fusion: a striped bar that never moves), and a bar that has
// not moved for seconds is the sign of a hung program. While the bar is
// busy and shown, a timer of the program's own moves a block to and fro
// in its groove, drawn in the style's own colours. One per bar, a child of
// it; the bar draws as usual when it is not busy. Main thread only.
#include <QBasicTimer>
#include <QObject>

class QProgressBar;

class BusyBar : public QObject {
public:
    explicit BusyBar(QProgressBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool Busy() const;
    void Paint();

    QProgressBar* bar_;
    QBasicTimer timer_;
    int phase_ = 0;
};
