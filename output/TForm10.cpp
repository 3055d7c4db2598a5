#include "output/TForm10.h"

#include "output/PreviewBrowser.h"
#include "platform/rtl/Exception.h"
#include "ui_TForm10.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>

#include <mutex>

TForm10* Form10 = nullptr;

namespace {

// The module's entry, loaded once for the process; the module stays. A job
// thread may load it ahead of the main thread.
MakePreviewBrowserProc PreviewModuleEntry()
{
    static std::mutex loading;
    static MakePreviewBrowserProc entry = nullptr;
    const std::lock_guard<std::mutex> lock(loading);
    if (entry)
        return entry;
    QStringList tried;
    const std::string candidates[] = {InstalledPreviewModule(QCoreApplication::applicationDirPath().toStdString()),
                                      VELMORA_BUILT_PREVIEW_MODULE};
    for (const std::string& path : candidates) {
        const QString file = QString::fromStdString(path);
        if (!QFileInfo(file).isFile())
            continue;
        // Said before the engine loads, so that it does not take itself
        // for a plugin the application knows nothing of; the module makes
        // the shared context itself (see PreviewModule.cpp).
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QLibrary module(file);
        if (!module.load()) {
            tried << module.errorString();
            continue;
        }
        entry = reinterpret_cast<MakePreviewBrowserProc>(module.resolve(kMakePreviewBrowserName));
        if (entry)
            return entry;
        tried << file + QLatin1String(": no entry");
    }
    if (tried.isEmpty())
        tried << QLatin1String("no ") + QLatin1String(kPreviewModuleName) + QLatin1String(" was installed");
    throw Exception("The preview cannot be shown: " + tried.join(QLatin1String("; ")).toStdString() + ".");
}

} // namespace

std::string InstalledPreviewModule(const std::string& programFolder)
{
    return programFolder + "/../lib/velmora-voravev/" + kPreviewModuleName;
}

TForm10::TForm10(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TForm10>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
}

void TForm10::LoadBrowserModule()
{
    PreviewModuleEntry();
}

void TForm10::StartBrowser()
{
    if (browser_)
        return;
    browser_.reset(PreviewModuleEntry()(this));
    if (!browser_)
        throw Exception("The preview cannot be shown: its web view could not be made.");
    ui_->verticalLayout->addWidget(browser_->Widget());
    WebBrowser1 = browser_->View();
}

// The browser's page and profile go before the window's children, the view
// among them, as the engine wants.
TForm10::~TForm10() = default;

QUrl TForm10::PortfolioAddress(const std::string& folder)
{
    QString path = QString::fromStdString(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path + QLatin1String("portfolio.html"));
}

int TForm10::ShowPortfolio(const std::string& folder)
{
    const QUrl address = PortfolioAddress(folder);
    StartBrowser();
    browser_->Load(address);
    browser_->Widget()->setVisible(true);
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}
