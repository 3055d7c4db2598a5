/*
 * Tests the preview window: how a folder becomes the address of its front page, how each
 * navigation is routed, and what a shown page may load. RunPreview drives one ShowPortfolio call,
 * polling every 50 ms for a screenshot that satisfies a predicate and then accepting the window,
 * or rejecting it after 30 s. Rendering is judged by pixel colours, and leaks by counting
 * connections to a LoopbackPeer on the loopback. The interceptor is tested directly, and the last
 * test replaces the desktop's URL handlers with a UrlSink to see which clicked links were passed
 * on.
 */
#include "output/preview/PreviewPage.h"
#include "output/TForm10.h"

#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// The engine refuses to start its sandbox as root (CI runs as root); it
// reads this before the first page exists, so it is set before main.
const bool kSandboxOffForRoot = [] {
    // Overwrite flag 0 keeps a value already set in the environment.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

std::string FrontPage(const std::string& colour, const std::string& extra = "")
{
    // Zero margins and 100% height make the background fill the whole view, so the centre pixel of
    // a screenshot shows the page's colour.
    return "<html><head><style>html,body{margin:0;height:100%;background:" + colour +
           ";}</style></head><body>" + extra + "</body></html>";
}

// Runs ShowPortfolio and, while the window is up, waits until the page has
// loaded and pred(window) holds; then closes the window.
struct PreviewRun {
    // loaded and loadOk record the first loadFinished, predHeld whether the predicate held before
    // time ran out, shot the last screenshot.
    bool loaded = false;
    bool loadOk = false;
    bool predHeld = false;
    QImage shot;
};

PreviewRun RunPreview(TForm10& window, const std::string& folder,
                      const std::function<bool(TForm10&, const QImage&)>& pred)
{
    PreviewRun run;
    // The view exists once the browser has started.
    window.StartBrowser();
    // run is captured by reference; the connection is undone before returning, so a later load in
    // the same window cannot write into this run once it is gone.
    auto connection = QObject::connect(window.WebBrowser1, &QWebEngineView::loadFinished, [&](bool ok) {
        // Only the first load counts: a refused navigation reports a failed
        // load of its own later.
        if (!run.loaded)
            run.loadOk = ok;
        run.loaded = true;
    });
    QElapsedTimer timer;
    QTimer poll;
    poll.setInterval(50);
    // After the page has loaded, each tick grabs the view and tests the predicate; accepting the
    // window ends the preview, and after 30000 ms it is rejected so a stuck page cannot hang the
    // test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (run.loaded) {
            run.shot = window.WebBrowser1->grab().toImage();
            if (pred(window, run.shot)) {
                run.predHeld = true;
                window.accept();
                return;
            }
        }
        if (timer.elapsed() > 30000)
            window.reject();
    });
    timer.start();
    poll.start();
    // The poll is started beforehand because it is what ends this call, by accepting or rejecting
    // the window.
    window.ShowPortfolio(folder);
    poll.stop();
    QObject::disconnect(connection);
    return run;
}

std::string Png(QRgb colour)
{
    // 64×64 pixels, the size the page's CSS gives each image, in one colour that is easy to count.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

int PixelsOf(const QImage& shot, QRgb colour)
{
    // Counts pixels whose RGB matches, masking off the alpha byte on both sides.
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

bool CentreIs(const QImage& shot, QRgb colour)
{
    // A null or tiny grab, 10 pixels wide or less, counts as not showing the colour.
    return !shot.isNull() && shot.width() > 10 &&
           (shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF) == (colour & 0xFFFFFF);
}

// A real HTTP peer on the loopback: any connection to it is a leak. It
// answers each with an empty picture.
struct LoopbackPeer {
    QTcpServer server;
    int connections = 0;
    LoopbackPeer()
    {
        // listen() with no port picks a free one; if it fails, isListening() is false and the
        // tests assert on that.
        if (!server.listen(QHostAddress::LocalHost))
            return;
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Each pending connection is counted, answered with an empty image and closed, so a
            // browser that does connect gets a reply instead of waiting.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    }
};

class UrlSink : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by its name, "open", for each URL of a scheme registered to
    // this object; Q_OBJECT and the moc include at the end make it callable that way.
    void open(const QUrl& url) { urls.push_back(url); }
};

} // namespace

TEST(PreviewWindowTest, AddressIsTheFoldersFrontPage)
{
    const QUrl withSlash = TForm10::PortfolioAddress("/tmp/VelmoraAlbumDesignerPro/0A1B2C3D/");
    const QUrl without = TForm10::PortfolioAddress("/tmp/VelmoraAlbumDesignerPro/0A1B2C3D");
    EXPECT_EQ(withSlash, without);
    EXPECT_TRUE(withSlash.isLocalFile());
    // PortfolioAddress appends portfolio.html to the folder as a local file path, with or without
    // a final "/".
    EXPECT_EQ(withSlash.toLocalFile(), "/tmp/VelmoraAlbumDesignerPro/0A1B2C3D/portfolio.html");
    // Characters that mean something in a URL stay part of the path.
    EXPECT_EQ(TForm10::PortfolioAddress("/tmp/a #1?x/").toLocalFile(), "/tmp/a #1?x/portfolio.html");
}

TEST(PreviewWindowTest, NavigationRoutes)
{
    using R = PreviewPage::Route;
    struct Case {
        const char* url;
        bool clicked;
        R route;
    };
    const Case cases[] = {
        {"file:///tmp/p/portfolio.html", false, R::Show},
        {"file:///tmp/p/Data/001.html", true, R::Show},
        {"file:///tmp/p/Data/001.HTM", true, R::Show},
        {"about:blank", false, R::Show},
        {"file:///tmp/p/Data/My%20CV.doc", true, R::Desktop},
        {"https://example.org/", true, R::Desktop},
        {"mailto:artist@example.org", true, R::Desktop},
        {"file:///tmp/p/Data/My%20CV.doc", false, R::Refuse},
        {"https://example.org/", false, R::Refuse},
        {"javascript:alert(1)", true, R::Refuse},
        {"ftp://example.org/x", true, R::Refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.clicked ? " clicked" : " not clicked"));
        // HTML pages, in either letter case, the front page and about:blank are shown; clicked
        // documents, web and mail links go to the desktop, and the same unclicked are refused;
        // javascript: and ftp: are refused even when clicked.
        EXPECT_EQ(PreviewPage::RouteFor(QUrl(c.url), c.clicked), c.route);
    }
}

TEST(PreviewWindowTest, ShowsTheFoldersFrontPageAndASecondPreviewShowsTheSecondFolder)
{
    TempDir first, second;
    first.Write("portfolio.html", FrontPage("#00C040"));
    second.Write("portfolio.html", FrontPage("#2040E0"));

    TForm10 window;
    EXPECT_EQ(window.windowTitle(), "Velmora Voravev, Preview...");

    const PreviewRun one = RunPreview(window, first.Path().string() + "/", [](TForm10&, const QImage& shot) {
        return CentreIs(shot, qRgb(0x00, 0xC0, 0x40));
    });
    EXPECT_TRUE(one.loaded);
    EXPECT_TRUE(one.loadOk);
    EXPECT_TRUE(one.predHeld) << "centre pixel " << std::hex
                              << (one.shot.isNull() ? 0u : one.shot.pixel(one.shot.width() / 2, one.shot.height() / 2));
    // The first preview also leaves the window maximized.
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);

    // The folder given without its final "/" this time.
    const PreviewRun two = RunPreview(window, second.Path().string(), [](TForm10&, const QImage& shot) {
        return CentreIs(shot, qRgb(0x20, 0x40, 0xE0));
    });
    EXPECT_TRUE(two.loadOk);
    EXPECT_TRUE(two.predHeld);
    // The same window is reused, so the second address must replace the first.
    EXPECT_EQ(window.WebBrowser1->url(), TForm10::PortfolioAddress(second.Path().string()));
}

TEST(PreviewWindowTest, PageRunsScriptsButReachesNoRemoteAddress)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.server.isListening());
    const std::string remote = "http://127.0.0.1:" + std::to_string(peer.server.serverPort());

    TempDir folder;
    // The script turns the page red when it runs; the image and the fetch
    // try the peer.
    folder.Write("portfolio.html",
                 FrontPage("#FFFFFF", "<img src=\"" + remote + "/pixel.gif\">"
                                      "<script>document.body.style.background='#E01010';"
                                      "fetch('" + remote + "/data').catch(function(){});"
                                      "alert('no dialog');</script>"));

    TForm10 window;
    // Red at the centre proves the script ran, so zero connections later cannot mean that nothing
    // ran.
    const PreviewRun run = RunPreview(window, folder.Path().string(), [](TForm10&, const QImage& shot) {
        return CentreIs(shot, qRgb(0xE0, 0x10, 0x10));
    });
    EXPECT_TRUE(run.loadOk);
    EXPECT_TRUE(run.predHeld) << "the page's script did not run";
    // Give stray requests a moment to arrive before counting.
    QTest::qWait(300);
    // The image and the fetch would each have reached the peer; zero connections means both were
    // blocked.
    EXPECT_EQ(peer.connections, 0);
}

TEST(PreviewWindowTest, RequestsMayOpenOnlyRegularFilesOfTheShownFolder)
{
    namespace fs = std::filesystem;
    // The shown folder p, a folder whose name starts with p's, and one
    // elsewhere.
    TempDir root;
    // p-copy starts with p's name, so comparing path strings by prefix would wrongly let it
    // through.
    root.Write("p/portfolio.html", "page");
    root.Write("p/Data/a b.png", "picture");
    root.Write("p-copy/portfolio.html", "page");
    root.Write("elsewhere/secret.png", "private");
    // Two links, one to a file and one to a folder, lie inside p but lead outside it.
    fs::create_symlink(root / "elsewhere/secret.png", root / "p/Data/link.png");
    fs::create_directory_symlink(root / "elsewhere", root / "p/Data/out");
    // A FIFO named like an image: it is not a regular file, and opening it for reading could
    // block.
    ASSERT_EQ(::mkfifo((root / "p/Data/pipe.png").c_str(), 0600), 0);
    const std::string r = "file://" + root.Path().string();
    const std::string f = r + "/p";

    LocalOnlyInterceptor interceptor;
    // Before ShowOnly nothing is allowed, not even the front page.
    EXPECT_FALSE(interceptor.Allows(QUrl(QString::fromStdString(f + "/portfolio.html")))) << "no folder shown yet";
    interceptor.ShowOnly(QString::fromStdString(root / "p"));

    // Encoded dots are decoded and resolved, so "%2E%2E" that stays inside p is allowed and one
    // leaving it refused; encoded slashes, links, the FIFO, the folder itself, missing files, an
    // embedded %00, a host name and network or qrc schemes are refused; data:, blob: and about:
    // carry no file and are allowed.
    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {f + "/portfolio.html", true},
        {f + "/Data/a%20b.png", true},
        {f + "/Data/../portfolio.html", true},
        {f + "/Data/%2E%2E/portfolio.html", true},
        {r + "/elsewhere/secret.png", false},
        {f + "/../elsewhere/secret.png", false},
        {f + "/Data/%2E%2E/%2E%2E/elsewhere/secret.png", false},
        {f + "/Data/..%2F..%2Felsewhere%2Fsecret.png", false},
        {f + "/Data/link.png", false},
        {f + "/Data/out/secret.png", false},
        {f + "/Data/pipe.png", false},
        {f + "/Data", false},
        {f + "/missing.png", false},
        {f + "/portfolio.html%00.png", false},
        {r + "/p-copy/portfolio.html", false},
        {"file://elsewhere" + (root / "p/portfolio.html"), false},
        {"http://127.0.0.1:9/x.png", false},
        {"https://example.org/x.png", false},
        {"ws://127.0.0.1:9/", false},
        {"ftp://example.org/x.png", false},
        {"qrc:/icons/x.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", true},
        {"blob:file:///0b7e-44c1", true},
        {"about:blank", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(interceptor.Allows(QUrl(QString::fromStdString(c.url))), c.allowed);
    }
}

TEST(PreviewWindowTest, PageOpensNoFileOutsideItsFolderAndFetchesNothing)
{
    namespace fs = std::filesystem;
    LoopbackPeer peer;
    ASSERT_TRUE(peer.server.isListening());
    const std::string port = std::to_string(peer.server.serverPort());

    // secret is red and own blue, so pixel counts tell outside pictures from the one inside.
    const QRgb secret = qRgb(0xE0, 0x10, 0x10);
    const QRgb own = qRgb(0x20, 0x40, 0xE0);
    TempDir outside, folder;
    outside.Write("secret.png", Png(secret));
    outside.Write("secret.txt", "private words");
    outside.Write("secret.css", "html,body{background:#E01010 !important}");
    outside.Write("secret.html", FrontPage("#E01010"));
    folder.Write("Data/inside.png", Png(own));
    // A file link and a folder link inside the folder, both leading outside.
    fs::create_symlink(outside / "secret.png", folder / "Data/link.png");
    fs::create_directory_symlink(outside.Path(), folder / "Data/out");

    const std::string o = "file://" + outside.Path().string();
    const std::string name = outside.Path().filename().string();
    // The script reports, once the page and all it names have loaded or
    // failed and the socket has given up, what it could get hold of.
    folder.Write(
        "portfolio.html",
        "<html><head><link rel=\"stylesheet\" href=\"" + o + "/secret.css\">"
        "<style>html,body{margin:0;background:#FFFFFF}img,iframe,div{width:64px;height:64px;border:0}</style>"
        "</head><body>"
        "<img id=\"in\" src=\"Data/inside.png\">"
        "<img class=\"out\" src=\"" + o + "/secret.png\">"
        "<img class=\"out\" src=\"../" + name + "/secret.png\">"
        "<img class=\"out\" src=\"Data/%2E%2E/%2E%2E/" + name + "/secret.png\">"
        "<img class=\"out\" src=\"Data/..%2F..%2F" + name + "%2Fsecret.png\">"
        "<img class=\"out\" src=\"Data/link.png\">"
        "<img class=\"out\" src=\"Data/out/secret.png\">"
        "<img class=\"out\" src=\"http://127.0.0.1:" + port + "/pixel.png\">"
        "<div style=\"background:url('" + o + "/secret.png')\"></div>"
        "<iframe src=\"" + o + "/secret.html\"></iframe>"
        "<script>"
        "var report = {}, pending = 2;"
        "function finish() { if (--pending == 0) document.title = 'done ' + JSON.stringify(report); }"
        "window.addEventListener('load', function() {"
        "  report.outside = Array.prototype.filter.call(document.querySelectorAll('img.out'),"
        "    function(i) { return i.naturalWidth > 0; }).length;"
        "  report.inside = document.getElementById('in').naturalWidth;"
        "  try { var x = new XMLHttpRequest(); x.open('GET', '" + o + "/secret.txt', false); x.send();"
        "    report.read = x.responseText.length; } catch (e) { report.read = 0; }"
        "  finish();"
        "});"
        "var socket = new WebSocket('ws://127.0.0.1:" + port + "/'), socketDone = false;"
        "socket.onerror = socket.onclose = function() { if (!socketDone) { socketDone = true; finish(); } };"
        "</script></body></html>");

    TForm10 window;
    // The predicate waits for the script's report in the title and for the inside picture on
    // screen, so the screenshot shows the finished page.
    const PreviewRun run = RunPreview(window, folder.Path().string(), [&](TForm10& w, const QImage& shot) {
        return w.WebBrowser1->title().startsWith("done") && PixelsOf(shot, own) > 0;
    });
    EXPECT_TRUE(run.loadOk);
    ASSERT_TRUE(run.predHeld) << "the page did not finish: " << window.WebBrowser1->title().toStdString();
    // outside 0: no outside image decoded; inside 64: the own picture's natural width; read 0: the
    // synchronous request got nothing.
    EXPECT_EQ(window.WebBrowser1->title().toStdString(), R"(done {"outside":0,"inside":64,"read":0})");
    // No red anywhere: neither the outside stylesheet, background, image nor frame drew.
    EXPECT_EQ(PixelsOf(run.shot, secret), 0);
    // Every request that got through would have reached the peer before the
    // page could report: its image or socket waits for the answer.
    EXPECT_EQ(peer.connections, 0);
}

TEST(PreviewWindowTest, FollowedLinksOutsideTheFolderOpenOnTheDesktop)
{
    UrlSink sink;
    // With handlers for https and file, QDesktopServices passes those URLs to the sink instead of
    // another program.
    QDesktopServices::setUrlHandler("https", &sink, "open");
    QDesktopServices::setUrlHandler("file", &sink, "open");

    TempDir folder;
    folder.Write("Data/My CV.doc", "not really a document");
    folder.Write("portfolio.html",
                 FrontPage("#FFFFFF", "<a id=\"site\" href=\"https://example.org/gallery\">site</a>"
                                      "<a id=\"cv\" href=\"Data/My%20CV.doc\">cv</a>"));

    TForm10 window;
    bool clicked = false;
    // The clicks run once, on the first poll after loading; the predicate then waits until both
    // URLs have reached the sink.
    const PreviewRun run = RunPreview(window, folder.Path().string(), [&](TForm10& w, const QImage&) {
        if (!clicked) {
            clicked = true;
            w.WebBrowser1->page()->runJavaScript(
                "document.getElementById('site').click(); document.getElementById('cv').click();");
        }
        return sink.urls.size() >= 2;
    });
    // The handlers are removed so later tests open URLs as usual.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");

    EXPECT_TRUE(run.loadOk);
    ASSERT_EQ(sink.urls.size(), 2u);
    EXPECT_EQ(sink.urls[0], QUrl("https://example.org/gallery"));
    // The document link reaches the sink as a file URL whose local path is the file in Data, space
    // included.
    EXPECT_EQ(sink.urls[1].toLocalFile(), QString::fromStdString(folder / "Data/My CV.doc"));
    // The preview itself stayed on the front page.
    EXPECT_EQ(window.WebBrowser1->url(), TForm10::PortfolioAddress(folder.Path().string()));
}

#include "PreviewWindowTest.moc"
