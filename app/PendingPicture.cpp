#include "app/PendingPicture.h"

#include "output/BusyBar.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <utility>

// Shared with the worker, which may outlive the window: the window's side
// is cut under the lock, so no answer is posted to a window that is gone.
struct PendingPicture::State {
    std::mutex lock;
    PendingPicture* owner = nullptr;
    unsigned long long latest = 0;
    // The newest request not yet begun; one read at a time per window, so
    // a user going through many files leaves no queue of them behind.
    std::function<QImage()> next;
    unsigned long long nextRequest = 0;
    bool reading = false;
};

namespace {

// Never waited for on the way out: a worker a decoder holds must not keep
// the program from ending.
QThreadPool& Readers()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

void Read(const std::shared_ptr<PendingPicture::State>& state)
{
    for (;;) {
        std::function<QImage()> read;
        unsigned long long request = 0;
        {
            const std::lock_guard<std::mutex> hold(state->lock);
            if (!state->next || !state->owner) {
                state->reading = false;
                state->next = nullptr;
                return;
            }
            read = std::exchange(state->next, nullptr);
            request = state->nextRequest;
        }
        QImage image;
        try {
            image = read();
        } catch (...) {
            // Shown as a picture that could not be read.
        }
        const std::lock_guard<std::mutex> hold(state->lock);
        if (state->owner && request == state->latest)
            QMetaObject::invokeMethod(
                state->owner,
                [owner = state->owner, request, image = std::move(image)] {
                    owner->Answer(request, image);
                },
                Qt::QueuedConnection);
    }
}

}  // namespace

QProgressBar* NewBusySign(QWidget* view)
{
    auto* sign = new QProgressBar(view);
    sign->setObjectName("PictureBusySign");
    sign->setRange(0, 0);
    sign->setTextVisible(false);
    sign->setFixedHeight(14);
    new BusyBar(sign);
    sign->hide();
    return sign;
}

void ShowBusySign(QProgressBar* sign, bool shown)
{
    if (!shown) {
        sign->hide();
        return;
    }
    const QWidget* view = sign->parentWidget();
    sign->setFixedWidth(std::min(120, std::max(24, view->width() * 2 / 3)));
    sign->move((view->width() - sign->width()) / 2, (view->height() - sign->height()) / 2);
    sign->raise();
    sign->show();
}

PendingPicture::PendingPicture(QWidget* view)
    : QObject(view), view_(view), sign_(NewBusySign(view)), state_(std::make_shared<State>())
{
    state_->owner = this;
}

PendingPicture::~PendingPicture()
{
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->owner = nullptr;
    state_->next = nullptr;
}

void PendingPicture::Ask(std::function<QImage()> read, std::function<void(const QImage&)> show)
{
    show_ = std::move(show);
    bool start = false;
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->nextRequest = ++state_->latest;
        state_->next = std::move(read);
        start = !std::exchange(state_->reading, true);
    }
    ShowBusySign(sign_, true);
    if (start)
        Readers().start([state = state_] { Read(state); });
}

void PendingPicture::Drop()
{
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        ++state_->latest;
        state_->next = nullptr;
    }
    show_ = nullptr;
    ShowBusySign(sign_, false);
}

bool PendingPicture::Waiting() const
{
    return sign_->isVisibleTo(view_);
}

void PendingPicture::Answer(unsigned long long request, const QImage& image)
{
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (request != state_->latest)
            return;
    }
    ShowBusySign(sign_, false);
    if (auto show = std::exchange(show_, nullptr))
        show(image);
}

