// Opens the account dialog from the e-mail wizard's account page, as a user
// does on a fresh machine, on the X server named by DISPLAY where a window
// manager runs; then the dialog's Test against PORT, where nothing listens,
// and Add. For the dialog and each box it prints, as it shows,
// "TITLE|above" or "TITLE|below": where the window manager stacks it against
// the wizard, which stays on top (_NET_CLIENT_LIST_STACKING), looked at
// until it is above or 10 s pass. First it waits until the window manager
// manages the screen and prints "managed" (or "unmanaged" and ends with 3).
// Usage: account-dialog-on-x PORT
#include "app/TButtonGroup.h"
#include "app/TForm16.h"
#include "app/TForm17.h"
#include "app/TFrame3.h"
#include "tests/support/XWindowManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Whether the window manager has window above the wizard.
void Report(QWidget* window, const QWidget* wizard)
{
    QElapsedTimer waited;
    waited.start();
    bool above = false;
    do {
        QTest::qWait(20);
        const std::vector<xcb_window_t> order = StackingOrder();
        const auto at = [&](const QWidget* w) { return std::find(order.begin(), order.end(), xcb_window_t(w->winId())); };
        above = at(window) != order.end() && at(wizard) != order.end() && at(window) > at(wizard);
    } while (!above && waited.elapsed() < 10000);
    std::printf("%s|%s\n", qPrintable(window->windowTitle()), above ? "above" : "below");
    std::fflush(stdout);
}

void Type(QWidget* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Press(QWidget* window, const char* name)
{
    QAbstractButton* button = window->findChild<QAbstractButton*>(name);
    QTimer::singleShot(0, button, [button] { button->click(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString port = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    const bool managed = WindowManagerManages(60000);
    std::printf("%s\n", managed ? "managed" : "unmanaged");
    std::fflush(stdout);
    if (!managed)
        return 3;

    TForm16 wizard;
    Form16 = &wizard;
    TForm17 dialog;
    Form17 = &dialog;
    wizard.ShowAccountPage(nullptr);
    if (!QTest::qWaitForWindowExposed(&wizard))
        return 4;

    // The windows as they come: the dialog, its Test's failure, the
    // question after Add; each is answered once looked at.
    int step = 0;
    bool busy = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (busy || (modal && modal->inherits("JobWindow")))
            return;
        busy = true;
        if (step == 0 && modal == &dialog) {
            Report(&dialog, &wizard);
            Type(&dialog, "Edit1", "me@example.org");
            Type(&dialog, "Edit2", "secret");
            // The server's fields show once Advanced has been pressed.
            const QString advanced = dialog.findChild<QAbstractButton*>("Button4")->text();
            Press(&dialog, "Button4");
            QElapsedTimer waited;
            waited.start();
            while (dialog.findChild<QAbstractButton*>("Button4")->text() == advanced && waited.elapsed() < 10000)
                QTest::qWait(10);
            Type(&dialog, "Edit4", "127.0.0.1");
            Type(&dialog, "Edit5", port);
            Press(&dialog, "Button3");
            step = 1;
        } else if ((step == 1 || step == 3) && qobject_cast<QMessageBox*>(modal)) {
            Report(modal, &wizard);
            auto* box = static_cast<QMessageBox*>(modal);
            QAbstractButton* answer = box->button(step == 1 ? QMessageBox::Ok : QMessageBox::No);
            QTimer::singleShot(0, answer, [answer] { answer->click(); });
            ++step;
        } else if (step == 2 && modal == &dialog) {
            Press(&dialog, "Button2");
            step = 3;
        } else if (step == 4 && !modal && !dialog.isVisible()) {
            QApplication::quit();
        }
        busy = false;
    });
    poll.start(50);
    // "Add a New Account...", the last entry of the page.
    TButtonGroup* entries = wizard.AccountFrame()->ButtonGroup1;
    QTimer::singleShot(0, [entries] { entries->Button(entries->Count() - 1)->click(); });
    QTimer::singleShot(120000, [] { QApplication::exit(5); });
    const int result = QApplication::exec();
    Form16 = nullptr;
    Form17 = nullptr;
    return result;
}
