#include "app/PortfolioFileThread.h"

#include "model/Portfolio.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace {

// About what a user waits for without wondering whether anything happens.
constexpr std::chrono::milliseconds kDefaultShowDelay{500};
std::atomic<long long> showDelayMs{-1};

} // namespace

std::chrono::milliseconds PortfolioFileThread::ShowDelay()
{
    const long long ms = showDelayMs.load();
    return ms < 0 ? kDefaultShowDelay : std::chrono::milliseconds(ms);
}

void PortfolioFileThread::SetShowDelay(std::chrono::milliseconds delay)
{
    showDelayMs = delay.count() < 0 ? -1 : delay.count();
}

PortfolioFileThread::PortfolioFileThread(Portfolio* portfolio, Action action, const std::string& fileName)
    : ProgressThread(action == Action::Open ? "Open..." : "Save...", true), portfolio_(portfolio), action_(action),
      status_((action == Action::Open ? "Opening " : "Saving ") + fileName + "...")
{
    // The window belongs to Run on the main thread; the base's end handler
    // would offer Close in a window that only goes.
    AfterExecute = nullptr;
}

PortfolioFileThread::~PortfolioFileThread()
{
    Terminate();
    if (Started())
        WaitFor();
}

void PortfolioFileThread::Execute()
{
    try {
        result_ = action_ == Action::Open ? portfolio_->Load(&failure_) : portfolio_->Save(&failure_);
    } catch (const std::exception& error) {
        result_ = false;
        failure_ = error.what();
    } catch (...) {
        result_ = false;
    }
    workDone_ = true;
}

bool PortfolioFileThread::Run(std::string* failure)
{
    QEventLoop loop;
    bool finished = false;
    bool shown = false;
    OnTerminate = [&] {
        finished = true;
        loop.quit();
    };
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, [&] {
        if (workDone_)
            return;
        ShowProgressForm();
        SetStatus(status_);
        ShowBusy();
        shown = true;
        // Back round with the user's input let in: the window now holds the
        // main window disabled.
        loop.quit();
    });
    show.start(ShowDelay());
    Start();
    // Input that comes before the window waits until it shows, and then
    // meets a disabled main window.
    for (;;) {
        const bool wasShown = shown;
        loop.exec(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (finished)
            break;
        // Neither the job nor the window: the program is ending, and every
        // event loop was told to end.
        if (shown == wasShown) {
            ended_ = true;
            Terminate();
            break;
        }
    }
    show.stop();
    // Also serves the job's last calls on the main thread.
    WaitFor();
    // A read that a signal stopped failed for no fault of the file.
    if (TThread::AllTerminated())
        ended_ = true;
    OnTerminate = nullptr;
    HideProgressForm();
    if (failure)
        *failure = failure_;
    return result_;
}
