#pragma once
// AskOffMainThread: work that may take seconds (a desktop tool, a decoder)
// run on a thread of its own that nobody waits for, its answer handed to
// `done` on the main thread while `context` still exists; once the context
// is gone the answer is dropped, as is the answer of work that throws. Call
// on the main thread.
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace offmain {

// Cut when the context goes, under the lock, so that no answer is posted
// to an object being destroyed (one posted before is dropped with it).
struct Relay {
    std::mutex lock;
    QObject* context = nullptr;
    // Main thread only.
    QMetaObject::Connection watch;
};

}  // namespace offmain

template <class T>
void AskOffMainThread(QObject* context, std::function<T()> work, std::function<void(T)> done)
{
    auto relay = std::make_shared<offmain::Relay>();
    relay->context = context;
    relay->watch = QObject::connect(context, &QObject::destroyed, [relay] {
        const std::lock_guard<std::mutex> hold(relay->lock);
        relay->context = nullptr;
    });
    std::thread([relay, work = std::move(work), done = std::move(done)]() mutable {
        T answer;
        try {
            answer = work();
        } catch (...) {
            // Nothing comes: the window stays as it is.
            return;
        }
        const std::lock_guard<std::mutex> hold(relay->lock);
        if (relay->context)
            QMetaObject::invokeMethod(
                relay->context,
                [relay, done = std::move(done), answer = std::move(answer)]() mutable {
                    QObject::disconnect(relay->watch);
                    done(std::move(answer));
                },
                Qt::QueuedConnection);
    }).detach();
}
