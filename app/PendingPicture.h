#pragma once
// PendingPicture: a picture a window shows that needs a decoder (a file's
// preview, an artwork's picture), read on a worker so that the window
// answers at once. Meanwhile a moving busy sign stands in the middle of
// the view; when the picture comes, the latest asker's `show` runs on the
// main thread. An older request still under way is not waited for: its
// answer is dropped. A window that goes while a decoder still works leaves
// the worker behind, never waits for it. Main thread only.
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class QProgressBar;
class QWidget;

// A moving busy sign, hidden, a child of view; ShowBusySign puts it in the
// middle of the view and shows or hides it.
QProgressBar* NewBusySign(QWidget* view);
void ShowBusySign(QProgressBar* sign, bool shown);

class PendingPicture : public QObject {
public:
    // The sign is a child of view, drawn over it.
    explicit PendingPicture(QWidget* view);
    ~PendingPicture() override;

    // Reads with `read` on a worker, then runs `show` with what it gave,
    // unless another Ask or a Drop came first.
    void Ask(std::function<QImage()> read, std::function<void(const QImage&)> show);
    // Forgets what was asked; the sign goes.
    void Drop();
    // An answer is awaited.
    bool Waiting() const;

    struct State;
    // Where a worker's answer to a request arrives, on the main thread.
    void Answer(unsigned long long request, const QImage& image);

private:

    QWidget* view_;
    QProgressBar* sign_;
    std::shared_ptr<State> state_;
    std::function<void(const QImage&)> show_;
};
