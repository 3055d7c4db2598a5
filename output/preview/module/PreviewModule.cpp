// The preview module: the web engine's part of the preview window (see
// output/PreviewBrowser.h). Loaded at the first preview, never unloaded.
#include "output/PreviewBrowser.h"
#include "output/preview/PreviewPage.h"

#include <QFileInfo>
#include <QOpenGLContext>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

// The engine's own set-up: the application-wide OpenGL context it draws
// through. A program linked to the engine has it run before its
// application object exists; one that loads the engine later runs it
// itself. (Exported by the engine for its own modules' use.)
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace {

// Without a sandbox the engine's zygote processes only speed up forking
// page processes, yet the engine waits for both of them to start before it
// returns: most of its start. Launched directly instead, page processes
// start on the engine's own launcher thread. With the sandbox on, the
// zygote is its sandbox and stays. The engine reads its flags from the
// environment once, when the first profile starts it; programs started
// later from here get the environment as it was.
class ZygoteLeftOutWithoutSandbox {
public:
    ZygoteLeftOutWithoutSandbox() : had_(qEnvironmentVariableIsSet(kFlags)), flags_(qgetenv(kFlags))
    {
        const bool sandboxOff =
            qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || flags_.contains("--no-sandbox");
        if (sandboxOff && !flags_.contains("--no-zygote"))
            qputenv(kFlags, (flags_.trimmed() + " --no-zygote").trimmed());
    }
    ~ZygoteLeftOutWithoutSandbox()
    {
        if (had_)
            qputenv(kFlags, flags_);
        else
            qunsetenv(kFlags);
    }

private:
    static constexpr const char* kFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
    bool had_;
    QByteArray flags_;
};

class WebPreviewBrowser : public PreviewBrowser {
public:
    explicit WebPreviewBrowser(QWidget* window)
    {
        {
            // A private in-memory profile without a cache: each preview
            // shows the folder as it is on disk now, never an earlier copy.
            const ZygoteLeftOutWithoutSandbox flags;
            profile_ = new QWebEngineProfile(window);
        }
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setUrlRequestInterceptor(&interceptor_);

        QWebEngineSettings* settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

        view_ = new QWebEngineView(window);
        view_->setObjectName("WebBrowser1");
        page_ = new PreviewPage(profile_, window);
        view_->setPage(page_);
    }

    ~WebPreviewBrowser() override
    {
        // The engine wants its pages gone before their profile.
        delete page_;
        delete profile_;
    }

    QWidget* Widget() const override { return view_; }
    QWebEngineView* View() const override { return view_; }

    void Load(const QUrl& address) override
    {
        page_->history()->clear();
        interceptor_.ShowOnly(QFileInfo(address.toLocalFile()).absolutePath());
        view_->load(address);
    }

private:
    LocalOnlyInterceptor interceptor_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    PreviewPage* page_ = nullptr;
};

} // namespace

extern "C" __attribute__((visibility("default"))) PreviewBrowser* VelmoraMakePreviewBrowser(QWidget* window)
{
    // Without a usable OpenGL the engine draws in software, as it would
    // have with the context made at start.
    static const bool engineSetUp = [] {
        if (!QOpenGLContext::globalShareContext())
            QtWebEngineCore::initialize();
        return true;
    }();
    (void)engineSetUp;
    return new WebPreviewBrowser(window);
}
