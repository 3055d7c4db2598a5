#pragma once
// Holding a job at numbered steps while a test looks at its window, and the
// look itself: what the screen holds of the window, not a fresh render.
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>

// Stops a job at numbered steps until the test has looked at its window.
class Steps {
public:
    // In the job: the step is reached; waits until the test lets it go on.
    void Reach(int step)
    {
        step_ = step;
        for (int i = 0; i < 3000 && !release_; ++i)
            QThread::msleep(5);
        release_ = false;
    }
    // In the test: whether the job came to the step.
    bool Await(int step)
    {
        for (int i = 0; i < 3000 && step_ != step; ++i)
            QTest::qWait(5);
        return step_ == step;
    }
    void Release() { release_ = true; }

private:
    std::atomic<int> step_{0};
    std::atomic<bool> release_{false};
};

inline QImage OnScreen(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A widget as it draws itself now, hover and focus included; the screen
// holds what it drew at its last paint, so the two agree only once the
// window has painted the widget's present state.
inline QImage Drawn(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
