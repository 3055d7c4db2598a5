#pragma once
// Notes the call a worker posts to the application when it asks the main
// thread to run something for it (TThread::Synchronize), and holds that call
// back: once one came, the worker waits in its synchronised call for a main
// thread that only runs it when the test lets it, from a WaitFor.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>

class PostedCallWatch : public QObject {
public:
    PostedCallWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~PostedCallWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool Seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::MetaCall)
            return false;
        seen_ = true;
        return true;
    }

private:
    std::atomic<bool> seen_{false};
};
