#pragma once
// The preview window: a maximised window filled by a web view that shows a
// generated folder's front page. Main thread only.
//
// The web engine behind the view blocks the main thread while it starts
// (waiting for its sandbox's helper processes, a fifth of a second to most
// of one), and costs processes and memory a session without a preview never
// needs: the window is made without it, and the first ShowPortfolio loads
// the preview module (see PreviewBrowser.h) and brings it up.
#include <QDialog>
#include <QUrl>
#include <memory>
#include <string>

class QWebEngineView;
class PreviewBrowser;

namespace Ui {
class TForm10;
}

class TForm10 : public QDialog {
    Q_OBJECT

public:
    explicit TForm10(QWidget* owner = nullptr);
    ~TForm10() override;

    // Shows folder/portfolio.html modally; returns the dialog result when the
    // user closes the window.
    int ShowPortfolio(const std::string& folder);

    // Loads the preview module, starts the web engine and makes the view;
    // once only. Throws Exception when the module cannot be loaded.
    void StartBrowser();
    // Any thread: loads the preview module, which takes seconds the first
    // time (the web engine's libraries are large), so that StartBrowser
    // only starts it. Throws as StartBrowser does.
    static void LoadBrowserModule();
    bool BrowserStarted() const { return browser_ != nullptr; }

    // The front page of a generated folder, with or without its final "/".
    static QUrl PortfolioAddress(const std::string& folder);

    // Null until the browser has started.
    QWebEngineView* WebBrowser1 = nullptr;

private:
    std::unique_ptr<Ui::TForm10> ui_;
    std::unique_ptr<PreviewBrowser> browser_;
};

// The preview window made at start-up (null when the program made none; the
// HTML generator then makes its own).
extern TForm10* Form10;
