// A received template's CSS as a browser reads the generated folder: every
// way of naming a file outside the folder, or a web address, that a reader
// of style sheets may be led past, loaded in the real browser, with a
// private file planted beside the folder and a listener on the loopback
// address.
#include "output/HTMLGenerator.h"

#include "model/Picture.h"
#include "model/Portfolio.h"
#include "tests/output/GeneratorTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A plain HTTP listener on 127.0.0.1 that counts whoever connects and
// answers 404, so that a browser's fetch ends at once.
class LoopbackListener {
public:
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 64) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackListener()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    int Port() const { return port_; }
    int Connections() const { return connections_; }
    std::set<std::string> Asked() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return asked_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++connections_;
            // The request line names what was asked for.
            pollfd request{client, POLLIN, 0};
            char line[512] = {};
            if (::poll(&request, 1, 2000) > 0) {
                const ssize_t got = ::recv(client, line, sizeof line - 1, 0);
                const std::string text(line, got > 0 ? size_t(got) : 0);
                std::lock_guard<std::mutex> hold(lock_);
                asked_.insert(text.substr(0, text.find('\r')));
            }
            static const char answer[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            [[maybe_unused]] const auto sent = ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    std::set<std::string> asked_;
};

// The names of the files opened inside a folder while the object lives.
class OpenedFiles {
public:
    explicit OpenedFiles(const std::string& folder)
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenedFiles()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Watching() const { return watch_ >= 0; }

    // What was opened so far.
    std::set<std::string> Names()
    {
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names_.insert(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return names_;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
    std::set<std::string> names_;
};

std::string Browser()
{
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

// Loads the page in the browser until it has loaded all it will; false
// when the browser did not end by itself.
bool LoadInBrowser(const std::string& browser, const std::string& page, const TempDir& profile)
{
    std::vector<std::string> args = {browser, "--headless", "--disable-gpu", "--no-first-run",
                                     "--user-data-dir=" + (profile / "profile"), "--window-size=1000,1400",
                                     "--virtual-time-budget=5000", "--screenshot=" + (profile / "shot.png"),
                                     "file://" + page};
    if (::geteuid() == 0)
        args.insert(args.begin() + 1, "--no-sandbox");
    ChildProcess child(args);
    return child.Wait(120000) == 0;
}

// The pages of the generator's portfolio in the template (a received one,
// or null when the import refused it), with one artwork titled "A" of the
// picture, saved among the sources first.
::testing::AssertionResult Generated(HTMLGenerator& generator, Template* look, const QImage& picture,
                                     const TempDir& sources)
{
    if (!look)
        return ::testing::AssertionFailure() << "the template was not imported";
    Portfolio& portfolio = *generator.GetPortfolio();
    portfolio.SetTemplate(look);
    auto artwork = std::make_unique<Picture>(&portfolio);
    const std::string artFile = sources / "art.png";
    if (!picture.save(QString::fromStdString(artFile), "PNG") || !artwork->LoadFromFile(artFile))
        return ::testing::AssertionFailure() << "the artwork could not be made";
    artwork->SetTitle("A");
    portfolio.AddPicture(artwork.release());
    if (!generator.Generate())
        return ::testing::AssertionFailure() << generator.GetErrorText();
    return ::testing::AssertionSuccess();
}

std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

TEST(TemplateCssInBrowser, PagesOpenNoFileOutsideTheFolderAndFetchNothing)
{
    const std::string browser = Browser();
    if (browser.empty())
        GTEST_SKIP() << "no Chromium installed";
    TempRoot root;
    TempDir sources;
    TempDir profile;
    LoopbackListener listener;
    ASSERT_GT(listener.Port(), 0);
    const std::string web = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/";

    // The private pictures, in a folder of their own so that any open of
    // one is seen; each form below names a picture of its own.
    const std::string privateFolder = sources / "private";
    fs::create_directories(privateFolder);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    const auto plant = [&](const std::string& name) {
        const std::string path = privateFolder + "/" + name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        return path;
    };
    const std::string secret = plant("secret.png");
    const std::string fromRoot = secret.substr(1); // the same file, named from "/"
    QImage own(8, 8, QImage::Format_RGB32);
    own.fill(Qt::green);
    const std::string ownFile = sources / "own.png";
    ASSERT_TRUE(own.save(QString::fromStdString(ownFile), "PNG"));
    std::string escapedSlashes = plant("v10.png");
    for (size_t at; (at = escapedSlashes.find('/')) != std::string::npos;)
        escapedSlashes.replace(at, 1, "\\2f ");

    // Each form as a rule of its own, on an element or property of its own,
    // so that each would be loaded if it got through.
    const std::vector<std::string> rules = {
        "a{b:url(/*)}div{background-image:url(" + web + "comment.gif)}/* */",
        "html::before{content:url(/*/../" + fromRoot + ")}",
        "html::after{content:url(\"ht\\9 tp://" + web.substr(7) + "tab.gif\")}",
        "body::before{content:url(\"fi\\9 le://" + secret + "\")}",
        "body::after{content:url(\"" + Repeated(".\\9 ./", 30) + fromRoot + "\")}",
        "html{background-image:url(\"" + Repeated(".\\a ./", 30) + fromRoot + "\")}",
        "body{background-image:url(\"\\1 " + secret + "\")}",
        "html{mask-image:url(\"\\1 " + web + "c0.gif\")}",
        "td{background-image:src(\"" + secret + "\")}",
        "table{background-image:image-set(\"" + secret + "\" 1x)}",
        "@font-face{font-family:Leak;src:url(\"\\1 " + secret + "\")} body{font-family:Leak}",
        "html{cursor:url(\"\\1 " + secret + "\"),auto}",
        "body{border:8px solid;border-image:url(\"\\1 " + secret + "\") 30}",
        "div::before{content:\"x\\\r\n\";background-image:url(" + secret + ")}",
        // A bare CR ends the string; what follows it is read as rules.
        "div::after{content:\"x\r;background-image:url(" + secret + ");}",
        // Custom properties are filled in by the browser after every check.
        ".title{--a:\"" + plant("v01.png") + "\";background-image:image-set(var(--a) 1x)}",
        ".content{--b:\"" + plant("v02.png") + "\";background-image:-webkit-image-set(var(--b) 1x)}",
        ".footer{--c:\"" + plant("v03.png") + "\";background-image:-webkit-cross-fade(image-set(var(--c) 1x), url(own.png), 50%)}",
        ".text{--d:\"" + plant("v04.png") + "\";background-image:image-set(var(--d) type(\"image/png\"))}",
        // A mask is fetched in CORS mode, which no file: address passes.
        "body{--e:\"" + web + "v05.png\";mask-image:image-set(var(--e) 1x)}",
        "table{--f:\"" + plant("v06.png") + "\";border:4px solid;border-image-source:image-set(var(--f) 1x);"
        "border-image-slice:1}",
        ".title::before{--g:\"" + plant("v07.png") + "\";content:image-set(var(--g) 1x)}",
        "html{--h:\"" + plant("v08.png") + "\"} .content::before{content:image-set(var(--h) 1x)}",
        ".footer::before{--i2:\"" + plant("v09.png") + "\";--i:var(--i2);content:image-set(var(--i) 1x)}",
        ".footer::after{--j:\"" + escapedSlashes + "\";content:image-set(var(--j) 1x)}",
        ".content::after{--k:\"" + Repeated("../", 30) + plant("v11.png").substr(1) + "\";"
        "content:image-set(var(--k) 1x)}",
        "@property --l{syntax:\"<string>\";inherits:true;initial-value:\"" + plant("v12.png") + "\"} "
        ".text::before{content:image-set(var(--l) 1x)}",
        "@property --m{syntax:\"*\";inherits:true;initial-value:\"" + plant("v13.png") + "\"} "
        ".text::after{content:image-set(var(--m) 1x)}",
        ".spacer{--r:\"" + web + "v14.png\";background-image:image-set(var(--r) 1x)}",
        // Read with "/*/" taken for a whole comment, the address would be
        // a string, and content keeps strings.
        ".title::after{content:/*/ \"*/ url(" + web + "v15.png) /*\" /**/}",
    };
    std::string css = "}";
    for (const std::string& rule : rules)
        css += " " + rule;
    // A sheet file the template carries, with a UTF-16 byte order mark: as
    // it is written into the folder it is read in the encoding it was
    // judged in, and its rule colours a page that links it.
    const std::string sheet = std::string("\xFE\xFF", 2) + "html{background:#00ff00}";
    ReceivedTemplate received(sources, "Hostile Addresses", css, "own.png",
                              {{"own.png", ReadFileBytes(ownFile)}, {"sheet.css", sheet}});
    Portfolio portfolio;
    HTMLGenerator generator(&portfolio);
    ASSERT_TRUE(Generated(generator, received.Get(), own, sources));

    for (const std::string page : {"portfolio.html", "Data/000.html"}) {
        SCOPED_TRACE(page);
        OpenedFiles outside(privateFolder);
        OpenedFiles inside(generator.GetOutputFolder() + "Data");
        ASSERT_TRUE(outside.Watching() && inside.Watching());
        ASSERT_TRUE(LoadInBrowser(browser, generator.GetOutputFolder() + page, profile));
        // The browser did read the template's CSS: its own background is
        // opened from the folder.
        EXPECT_TRUE(inside.Names().contains("own.png"));
        EXPECT_EQ(outside.Names(), std::set<std::string>());
    }
    EXPECT_EQ(listener.Asked(), std::set<std::string>());
    EXPECT_EQ(listener.Connections(), 0);

    // Any page of the disc may link the sheet file.
    const std::string linking = generator.GetOutputFolder() + "Data/linking.html";
    {
        std::ofstream out(linking);
        out << "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"sheet.css\"></head><body></body></html>";
    }
    ASSERT_TRUE(LoadInBrowser(browser, linking, profile));
    const QImage shot(QString::fromStdString(profile / "shot.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
}

// The fields of a style are closed one by one: a font family that ends
// inside a string or a comment, or closes the rule and starts one of its
// own, leaves the style's background picture on every page, as the
// browser reads the page.
TEST(TemplateCssInBrowser, AFontFamilyLeftOpenLeavesTheBackgroundOfItsStyle)
{
    TempRoot root;
    TempDir sources;
    TempDir profile;
    QImage own(8, 8, QImage::Format_RGB32);
    own.fill(Qt::green);
    const std::string ownFile = sources / "own.png";
    ASSERT_TRUE(own.save(QString::fromStdString(ownFile), "PNG"));
    const std::string browser = Browser();
    for (const std::string fontFamily : {"'Georgia", "Georgia /* the shop's own", "Georgia} html{background:#f00"}) {
        SCOPED_TRACE(fontFamily);
        ReceivedTemplate received(sources, "Open Family", "", "own.png", {{"own.png", ReadFileBytes(ownFile)}},
                                  fontFamily);
        Portfolio portfolio;
        HTMLGenerator generator(&portfolio);
        ASSERT_TRUE(Generated(generator, received.Get(), own, sources));
        for (const std::string page : {"portfolio.html", "Data/000.html"}) {
            SCOPED_TRACE(page);
            const std::string html = ReadFileBytes(generator.GetOutputFolder() + page);
            EXPECT_NE(html.find("own.png\");"), std::string::npos);
            if (browser.empty())
                continue;
            OpenedFiles inside(generator.GetOutputFolder() + "Data");
            ASSERT_TRUE(inside.Watching());
            ASSERT_TRUE(LoadInBrowser(browser, generator.GetOutputFolder() + page, profile));
            EXPECT_TRUE(inside.Names().contains("own.png"));
            const QImage shot(QString::fromStdString(profile / "shot.png"));
            ASSERT_FALSE(shot.isNull());
            EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0x00FF00u);
        }
    }
    if (browser.empty())
        GTEST_SKIP() << "no Chromium installed: the pages were read, not shown";
}
