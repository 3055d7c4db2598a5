#pragma once
// User input as the window system hands it to the program: put in the
// queue that the event loop takes it from, where a loop that excludes user
// input leaves it waiting. QTest delivers its events at once, past that
// queue, so it cannot show what such a loop holds back.
//
// The queue's entry point is exported by Qt's GUI library but declared only
// in its platform headers, which the distribution ships in a development
// package of their own; the one function used here is declared as those
// headers declare it.
#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <QWindow>

class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                 Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods,
                                 Qt::MouseEventSource source);
};

// Queues a left click at pos of the top-level window; the event loop
// delivers it to whatever covers that point when it takes it.
inline void QueueClick(QWidget* window, QPoint pos)
{
    QWindow* handle = window->windowHandle();
    const QPointF global = window->mapToGlobal(pos);
    using Queue = QWindowSystemInterface;
    Queue::handleMouseEvent<Queue::AsynchronousDelivery>(handle, pos, global, Qt::LeftButton, Qt::LeftButton,
                                                         QEvent::MouseButtonPress, Qt::NoModifier,
                                                         Qt::MouseEventNotSynthesized);
    Queue::handleMouseEvent<Queue::AsynchronousDelivery>(handle, pos, global, Qt::NoButton, Qt::LeftButton,
                                                         QEvent::MouseButtonRelease, Qt::NoModifier,
                                                         Qt::MouseEventNotSynthesized);
}
