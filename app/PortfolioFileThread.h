#pragma once
// PortfolioFileThread: opening or saving the portfolio file as a job. The
// file is read or written on the job's thread while the main thread waits in
// an event loop of its own, so the main window keeps drawing itself; a job
// that lasts longer than ShowDelay() shows the progress window with its
// status and a busy bar (the reader and the writer give no measure). Run()
// returns what the same call on the main thread would.
//
// The portfolio must stay as it is while the job reads it: until the window
// shows, the main thread takes no input from the user, and from then on the
// window holds the main window disabled, as every job window does.
// Create, run and delete it on the main thread.
#include "output/ProgressThread.h"

#include <atomic>
#include <chrono>
#include <string>

class Portfolio;

class PortfolioFileThread : public ProgressThread {
public:
    enum class Action { Open, Save };

    // The portfolio, its file name set, must outlive the job: a new one for
    // Open, the one to write for Save. fileName names the file to the user.
    PortfolioFileThread(Portfolio* portfolio, Action action, const std::string& fileName);
    ~PortfolioFileThread() override;

    // Runs the job to its end: Portfolio::Load's or Save's result, with its
    // failure text in *failure. An end of the program asked for meanwhile
    // stops the wait: the job is asked to stop and waited for (a read stops
    // at its next item, a save still writes its file whole), and Ended()
    // tells the caller.
    bool Run(std::string* failure);
    // Whether the last Run ended because the program is ending.
    bool Ended() const { return ended_; }

    // How long a job runs before its window shows.
    static std::chrono::milliseconds ShowDelay();
    // Replaces that delay (tests show the window of a short job); a negative
    // value gives back the default.
    static void SetShowDelay(std::chrono::milliseconds delay);

protected:
    void Execute() override;

private:
    Portfolio* portfolio_;
    Action action_;
    std::string status_;
    bool result_ = false;
    std::string failure_;
    std::atomic<bool> workDone_{false};
    bool ended_ = false;
};
