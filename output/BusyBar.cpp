#include "output/BusyBar.h"

#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimerEvent>
#include <algorithm>

namespace {

// A sweep across the groove takes kSteps ticks, 1.6 s: plainly moving,
// never hurried, and one small repaint per tick.
constexpr int kTickMs = 40;
constexpr int kSteps = 40;

} // namespace

BusyBar::BusyBar(QProgressBar* bar) : QObject(bar), bar_(bar)
{
    bar->installEventFilter(this);
}

bool BusyBar::Busy() const
{
    return bar_->minimum() == 0 && bar_->maximum() == 0;
}

bool BusyBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != bar_ || event->type() != QEvent::Paint || !Busy())
        return QObject::eventFilter(watched, event);
    // The bar repaints as it turns busy: the sign starts moving then, and
    // stops by itself once the bar is measured again or hidden.
    if (!timer_.isActive())
        timer_.start(kTickMs, this);
    Paint();
    return true;
}

void BusyBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId())
        return QObject::timerEvent(event);
    if (!Busy() || !bar_->isVisible()) {
        timer_.stop();
        return;
    }
    phase_ = (phase_ + 1) % (2 * kSteps);
    bar_->update();
}

void BusyBar::Paint()
{
    QStyleOptionProgressBar option;
    option.initFrom(bar_);
    option.minimum = 0;
    option.maximum = 0;
    option.progress = 0;
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    QStyle* style = bar_->style();
    QPainter painter(bar_);
    style->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, bar_);

    // A block a fifth of the groove wide, drawn as the style draws a full
    // bar, going to the end and back.
    const QRect groove = style->subElementRect(QStyle::SE_ProgressBarContents, &option, bar_);
    const int width = std::max(groove.width() / 5, std::min(groove.width(), 8));
    const int along = phase_ < kSteps ? phase_ : 2 * kSteps - phase_;
    QStyleOptionProgressBar block = option;
    block.maximum = 1;
    block.progress = 1;
    block.rect = QRect(groove.x() + (groove.width() - width) * along / kSteps, groove.y(), width, groove.height());
    painter.setClipRect(groove);
    style->drawControl(QStyle::CE_ProgressBarContents, &block, &painter, bar_);
}
