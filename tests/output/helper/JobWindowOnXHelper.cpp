// Runs a job whose progress window goes through three steps on the X server
// named by DISPLAY (a window manager may run there), with the event loop
// running as the program's does, and saves at each step what the X server
// holds of the window: OUT/stepN.png, beside the label and the Cancel button
// as the widgets draw themselves, OUT/stepN-label.png and -cancel.png. At
// each step it looks again until the X server shows both as they draw
// themselves at that moment, or 10 s pass; then prints
// "step N LABEL-X Y W H BAR-X Y W H CANCEL-X Y W H #HIGHLIGHT" (places in
// window coordinates, the bar's fill colour). A fourth step sets the bar
// busy: it looks until the X server shows the bar other than it first did,
// or 10 s pass, and prints "busy moved" or "busy still".
// With "--managed" it first waits until a window manager runs on the X
// server, as a desktop's does before any program starts, and prints
// "managed" (or "unmanaged" and ends with 3).
// Usage: job-window-on-x OUT [--managed]
#include "output/Form1.h"
#include "output/ProgressThread.h"
#include "output/TForm15.h"
#include "tests/output/JobSteps.h"
#include "tests/support/XWindowManager.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

class SteppedJob : public ProgressThread {
public:
    explicit SteppedJob(Steps& steps) : ProgressThread("Adding Artworks...", true), steps_(steps) {}
    ~SteppedJob() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        ShowProgressForm();
        OfferCancel();
        SetStatus("Adding Artworks...");
        SetProgress(3, 7);
        steps_.Reach(1);
        // The window grows for the wrapped status, and shrinks back after.
        SetStatus("Adding Artworks... IMG_2291 from the card, with a name long enough that the window wraps it "
                  "onto its next line");
        SetProgress(6, 7);
        steps_.Reach(2);
        SetStatus("Adding Artworks...");
        SetProgress(7, 7);
        steps_.Reach(3);
        // Then it waits on something that gives no measure.
        SetStatus("Saving...");
        ShowBusy();
        steps_.Reach(4);
    }

private:
    Steps& steps_;
};

void Print(const QRect& r)
{
    std::printf(" %d %d %d %d", r.x(), r.y(), r.width(), r.height());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string out = argv[1];
    const bool managed = argc > 2 && std::strcmp(argv[2], "--managed") == 0;
    QApplication app(argc, argv);
    if (managed) {
        const bool runs = WindowManagerManages(60000);
        std::printf("%s\n", runs ? "managed" : "unmanaged");
        std::fflush(stdout);
        if (!runs)
            return 3;
    }

    // The pointer stays in a corner no window takes, so that none is drawn
    // hovered while the screen is looked at.
    QCursor::setPos(app.primaryScreen(), app.primaryScreen()->geometry().bottomRight());
    QWidget mainWindow;
    mainWindow.setWindowTitle("Main");
    mainWindow.resize(500, 400);
    mainWindow.show();
    RegisterForm1(&mainWindow);

    Steps steps;
    int result = 0;
    {
        SteppedJob job(steps);
        TForm15* window = job.ProgressForm();
        job.Start();
        for (int step : {1, 2, 3}) {
            if (!steps.Await(step)) {
                result = 4;
                break;
            }
            // The screen and the widgets are taken together, in one turn of
            // the event loop: focus given by the window manager changes how
            // Cancel draws itself, and the screen shows it at the next paint.
            QImage shot, label, cancel;
            QElapsedTimer waited;
            waited.start();
            do {
                QTest::qWait(20);
                shot = OnScreen(window);
                label = Drawn(window->Label1);
                cancel = Drawn(window->Button2);
            } while ((shot.size() != window->size() * shot.devicePixelRatio() ||
                      shot.copy(window->Label1->geometry()) != label ||
                      shot.copy(window->Button2->geometry()) != cancel) &&
                     waited.elapsed() < 10000);
            const std::string name = out + "/step" + std::to_string(step);
            shot.save(QString::fromStdString(name + ".png"));
            label.save(QString::fromStdString(name + "-label.png"));
            cancel.save(QString::fromStdString(name + "-cancel.png"));
            std::printf("step %d", step);
            Print(window->Label1->geometry());
            Print(window->ProgressBar1->geometry());
            Print(window->Button2->geometry());
            std::printf(" %s\n", qPrintable(window->ProgressBar1->palette().color(QPalette::Highlight).name()));
            std::fflush(stdout);
            steps.Release();
        }
        if (result == 0 && steps.Await(4)) {
            // From the moment the X server shows the bar busy as it draws
            // itself.
            const QRect bar = window->ProgressBar1->geometry();
            QImage first;
            QElapsedTimer waited;
            waited.start();
            do {
                QTest::qWait(20);
                first = OnScreen(window).copy(bar);
            } while (first != Drawn(window->ProgressBar1) && waited.elapsed() < 10000);
            QImage later;
            waited.restart();
            do {
                QTest::qWait(50);
                later = OnScreen(window).copy(bar);
            } while (later == first && waited.elapsed() < 10000);
            OnScreen(window).save(QString::fromStdString(out + "/busy.png"));
            std::printf("busy %s\n", later == first ? "still" : "moved");
            std::fflush(stdout);
            steps.Release();
        } else if (result == 0) {
            result = 4;
        }
        RegisterForm1(nullptr);
    }
    return result;
}
