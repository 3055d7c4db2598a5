/*
 * Answers a test's modal windows from a queue of steps. A 20 ms timer polls the active modal
 * widget, hands it to the next step and records every window it sees, and every mismatch or missed
 * deadline, as a problem. Only the newest driver polls, and when it is destroyed the one before it
 * takes over. A step runs from a queued call, and windows already handed over or still inside a
 * step are skipped until they finish. WaitAllDone turns the event loop until the queue is empty.
 */
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// Drops the '&' shortcut markers, so "&Yes" reads "Yes" in reports and button lists.
std::string Plain(const QString& text)
{
    QString copy = text;
    return copy.remove(u'&').toStdString();
}

// The newest driver answers; an older one waits until the newer is gone,
// so two drivers never fight over one window.
ModalDriver* active = nullptr;

} // namespace

// previous_ keeps the driver that was active before, so it polls again once this one is gone.
ModalDriver::ModalDriver(std::chrono::milliseconds deadline) : deadline_(deadline), previous_(active)
{
    active = this;
    waitingSince_ = std::chrono::steady_clock::now();
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
    timer_.start();
}

ModalDriver::~ModalDriver()
{
    if (active == this)
        active = previous_;
}

ModalDriver& ModalDriver::Then(Step step)
{
    // The deadline counts from when a step first waits. Steps added to a queue that is still
    // running keep the older start.
    if (steps_.empty())
        waitingSince_ = std::chrono::steady_clock::now();
    steps_.push_back(std::move(step));
    return *this;
}

ModalDriver& ModalDriver::Press(QMessageBox::StandardButton button)
{
    return Then([this, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A window of the wrong kind is noted and dismissed, so the test does not hang on it.
        if (!box) {
            problems_.push_back("expected a message box, got " + Describe(modal).className);
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        if (QAbstractButton* b = box->button(button)) {
            b->click();
        } else {
            problems_.push_back("message box \"" + Plain(box->text()) + "\" has no such button");
            box->reject();
        }
    });
}

ModalDriver& ModalDriver::Input(const QString& text)
{
    return Then([this, text](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        if (!input) {
            problems_.push_back("expected an input dialog, got " + Describe(modal).className);
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        input->setTextValue(text);
        input->accept();
    });
}

ModalDriver& ModalDriver::CancelInput()
{
    // The window is rejected even when it has the wrong kind, after the mismatch is noted.
    return Then([this](QWidget* modal) {
        if (!qobject_cast<QInputDialog*>(modal))
            problems_.push_back("expected an input dialog, got " + Describe(modal).className);
        static_cast<QDialog*>(modal)->reject();
    });
}

ModalDriver& ModalDriver::ChooseFile(const QString& path)
{
    return Then([this, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            problems_.push_back("expected a file dialog, got " + Describe(modal).className);
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        // As a user types it: the widget dialog reads its name field on accept.
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

ModalDriver& ModalDriver::ChooseColor(const QColor& color)
{
    return Then([this, color](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        if (!dialog) {
            problems_.push_back("expected a colour dialog, got " + Describe(modal).className);
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        dialog->setCurrentColor(color);
        static_cast<QDialog*>(dialog)->accept();
    });
}

ModalDriver& ModalDriver::Reject()
{
    // Windows that are not dialogs are closed instead.
    return Then([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
}

// Message boxes give their text, icon and button labels, and input dialogs give their label and
// value. Other windows give only their class name and title.
SeenModal ModalDriver::Describe(QWidget* modal)
{
    SeenModal seen;
    seen.className = modal->metaObject()->className();
    seen.title = modal->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.push_back(Plain(button->text()));
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        seen.text = input->labelText().toStdString();
        seen.value = input->textValue().toStdString();
    }
    return seen;
}

void ModalDriver::Poll()
{
    // A driver hidden by a newer one stays idle, but its timer keeps running.
    if (active != this)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    // A window already handed to a step is still closing; the same address
    // may come back for a new window only after the old one was destroyed.
    if (modal && modal == handled_.data() && modal->isVisible())
        modal = nullptr;
    // Windows whose step is still on the stack are ignored, for example while the step runs a
    // nested loop.
    for (const QPointer<QWidget>& window : inStep_)
        if (modal && window == modal)
            modal = nullptr;
    // A job window that is modal only holds its owner while the job runs;
    // it asks nothing, and goes by itself.
    if (modal && modal->inherits("JobWindow"))
        modal = nullptr;
    if (!modal) {
        // No window came in time, so every remaining step is dropped with one problem. This lets
        // WaitAllDone end.
        if (!steps_.empty() && std::chrono::steady_clock::now() - waitingSince_ > deadline_) {
            problems_.push_back("no modal window came for a step within the deadline");
            steps_.clear();
        }
        return;
    }
    handled_ = modal;
    // A dialog shown again later (the same object) is a new window to answer.
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (handled_ == dialog)
                handled_ = nullptr;
        }, Qt::SingleShotConnection);
    seen_.push_back(Describe(modal));
    // An unexpected window is recorded with its title and text and then dismissed.
    if (steps_.empty()) {
        problems_.push_back("unexpected modal window \"" + seen_.back().title + "\": " + seen_.back().text);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // The deadline clock starts again for the next step.
    waitingSince_ = std::chrono::steady_clock::now();
    // Queued, so that the poll returns first: a step that opens another
    // modal window runs a nested loop in which this timer still fires.
    QPointer<QWidget> target = modal;
    QMetaObject::invokeMethod(this, [this, target, step = std::move(step)] {
        // If the window was destroyed before the queued call ran, the step is already gone from
        // the queue and is skipped without a problem.
        if (!target)
            return;
        inStep_.push_back(target);
        step(target.data());
        inStep_.pop_back();
    }, Qt::QueuedConnection);
}

bool ModalDriver::AllDone() const
{
    // Done needs both an empty queue and no problems.
    return steps_.empty() && problems_.empty();
}

std::string ModalDriver::Report() const
{
    std::string report;
    for (const std::string& problem : problems_)
        report += problem + "\n";
    if (!steps_.empty())
        report += std::to_string(steps_.size()) + " step(s) never ran\n";
    return report;
}

bool ModalDriver::WaitAllDone()
{
    // The queue is polled in 20 ms slices. The extra second lets Poll's own deadline check fire
    // first and record why.
    while (!steps_.empty()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (std::chrono::steady_clock::now() - waitingSince_ > deadline_ + std::chrono::seconds(1))
            break;
    }
    // A step leaves the queue before its queued call runs, so one more pass lets the last step
    // actually run.
    QApplication::processEvents();
    return AllDone();
}
