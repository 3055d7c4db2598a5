// Picture files becoming artworks, as a start with files and a later start's
// hand-over add them: read on workers under the progress window, in their
// order, and files that are no picture named in one message instead of
// becoming artworks without an image.
#include "app/NamedPipeClient.h"
#include "app/PictureReads.h"
#include "controls/GPImage.h"
#include "controls/TSmoothImageListBox.h"
#include "controls/TSmoothImageListBoxItem.h"
#include "controls/TSmoothImageListBoxItems.h"
#include "output/TForm15.h"
#include "platform/gdiplus/GpImage.h"
#include "platform/picture/DecoderPool.h"
#include "tests/app/JobTestSupport.h"
#include "tests/app/SingleInstanceTestSupport.h"
#include "tests/support/BmpFile.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/KilledDecoder.h"
#include "tests/support/ModalDriver.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

class AddingArtworksTest : public PrivateSettingsWindowTest {
protected:
    void SetUp() override
    {
        PrivateSettingsWindowTest::SetUp();
        ASSERT_TRUE(WaitUntilServing());
    }

    std::string SaveImage(const std::string& name, QColor colour, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = files_ / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    // Adds the files as a start with them does, or as a later start hands
    // them over, and waits until all are in.
    void Add(bool handOver, const std::vector<std::string>& files)
    {
        if (handOver) {
            // A request brings the window forward last, once the addition
            // has begun.
            form1_->hide();
            {
                NamedPipeClient client;
                ASSERT_TRUE(client.Send(NamedPipeClient::AddArtworksMessage(files)));
            }
            ASSERT_TRUE(WaitUntil([this] { return form1_->isVisible(); }));
        } else {
            form1_.reset();
            form1_ = std::make_unique<TForm1>(files);
        }
        ASSERT_TRUE(WaitUntil([this] { return !form1_->AddingArtworks(); }));
    }

    // Runs the body once for files given at start and once for files handed
    // over to a fresh running window.
    template <typename Body>
    void OnEitherPath(Body body)
    {
        for (const bool handOver : {false, true}) {
            SCOPED_TRACE(handOver ? "hand-over" : "command line");
            if (handOver) {
                form1_.reset();
                MakeForms();
                ASSERT_TRUE(WaitUntilServing());
            }
            body(handOver);
            if (HasFatalFailure())
                return;
        }
    }

    // Copies of one photo-sized JPEG, named in the order they are given.
    std::vector<std::string> Photos(int count, int width, int height)
    {
        QImage photo(width, height, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(x % 256, y % 256, (x * y) % 251);
        }
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "photo%03d.jpg", i);
            files.push_back(files_ / name);
            if (i == 0)
                EXPECT_TRUE(photo.save(QString::fromStdString(files[0]), "JPEG", 90));
            else
                std::filesystem::copy_file(files[0], files.back());
        }
        return files;
    }

    TSmoothImageListBoxItem* Item(int index) { return form1_->SmoothImageListBox1->Items()->GetItem(index); }

    // The progress window the addition used.
    static TForm15* AddingWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm15*>(window); form && form->windowTitle() == "Adding Artworks...")
                return form;
        return nullptr;
    }

    TempDir files_;
};

TEST_F(AddingArtworksTest, AStartWithPicturesShowsTheWindowFirstThenEveryArtworkInOrderWithItsThumbnail)
{
    const struct {
        QColor colour;
        int width, height;
    } pictures[] = {{Qt::red, 400, 200}, {Qt::green, 90, 300}, {Qt::blue, 40, 30},
                    {Qt::yellow, 1200, 900}, {Qt::magenta, 300, 300}, {Qt::cyan, 640, 64}};
    std::vector<std::string> files;
    for (const auto& picture : pictures)
        files.push_back(SaveImage("p" + std::to_string(files.size()) + ".png", picture.colour, picture.width,
                                  picture.height));

    // At start-up the reading begins before the main window; pictures read
    // before its strip exists get their thumbnails when they are taken.
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read before the window" : "read by the window");
        form1_.reset();
        std::unique_ptr<PictureReads> reads;
        if (readFirst) {
            reads = std::make_unique<PictureReads>(files);
            for (size_t i = 0; i < files.size(); ++i)
                ASSERT_TRUE(reads->WaitFor(i, std::chrono::seconds(30)));
        }
        form1_ = std::make_unique<TForm1>(files, nullptr, std::move(reads));
        // Nothing comes in before the window can show.
        EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
        EXPECT_TRUE(form1_->AddingArtworks());
        EXPECT_FALSE(CurrentPortfolio()->IsModified());
        form1_->show();
        ASSERT_TRUE(WaitUntil([this] { return !form1_->AddingArtworks(); }));

        ASSERT_EQ(CurrentPortfolio()->GetPictureCount(), 6);
        EXPECT_TRUE(CurrentPortfolio()->IsModified());
        ASSERT_EQ(form1_->SmoothImageListBox1->Items()->Count(), 8);
        const TGPRectF area = form1_->SmoothImageListBox1->GetItemImageRect(
            MakeRect(0, 0, float(Item(1)->CellRect().Width), float(Item(1)->CellRect().Height)));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            Picture* artwork = CurrentPortfolio()->GetPicture(i);
            EXPECT_EQ(artwork->GetOwner(), CurrentPortfolio());
            EXPECT_EQ(artwork->GetFileName(), files[i]);
            EXPECT_EQ(artwork->GetTitle(true), "New Artwork");
            EXPECT_EQ(form1_->StripPicture(i + 1), artwork);
            // The thumbnail is the picture fitted into the item's image area,
            // proportions kept, in the picture's colour.
            TGPBitmap* thumbnail = Item(i + 1)->Thumbnail.get();
            ASSERT_NE(thumbnail, nullptr);
            const QImage& pixels = thumbnail->NativeBitmap()->image;
            const double aspect = double(pictures[i].width) / pictures[i].height;
            EXPECT_NEAR(double(pixels.width()) / pixels.height(), aspect, aspect * 0.1);
            EXPECT_TRUE(pixels.width() == int(area.Width) || pixels.height() == int(area.Height))
                << pixels.width() << " x " << pixels.height();
            EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), pictures[i].colour);
            EXPECT_EQ(Item(i + 1)->SourceWidth, float(artwork->GetBitmap()->GetWidth()));
        }
        // The progress window counted them and let the window go again.
        TForm15* progress = AddingWindow();
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(progress->ProgressBar1->value(), 6);
        EXPECT_EQ(progress->ProgressBar1->maximum(), 6);
        EXPECT_TRUE(form1_->isEnabled());
        EXPECT_EQ(form1_->SmoothImageListBox1->SelectedItemIndex(), 0);
    }
}

TEST_F(AddingArtworksTest, FilesThatAreNoPictureBecomeNoArtworkAndOneMessageNamesThemOnEitherPath)
{
    const std::string red = SaveImage("red.png", Qt::red, 64, 48);
    const std::string blue = SaveImage("blue.jpg", Qt::blue, 64, 48);
    const std::string text = files_.Write("notes.jpg", "a text file with a picture's name");
    const std::string whole = ReadFileBytes(SaveImage("cut.png", Qt::green, 300, 200));
    const std::string cut = files_.Write("cut.png", whole.substr(0, whole.size() / 2));
    const std::string missing = files_ / "missing.png";
    // Reading a FIFO would block until someone writes to it.
    const std::string fifo = files_ / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files_.Path().string();
    // A header that promises more pixels than any picture may have.
    const std::string huge = files_.Write("huge.bmp", BmpHeaders(20000, 20000, 24, 0, 54, 0, 0) + std::string(64, '\0'));

    OnEitherPath([&](bool handOver) {
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Add(handOver, {red, text, cut, missing, fifo, folder, huge, blue});
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        ASSERT_EQ(driver.Seen().size(), 1u);
        EXPECT_EQ(driver.Seen()[0].title, "Oooops!");
        EXPECT_EQ(driver.Seen()[0].icon, QMessageBox::Critical);
        // Each says why, in the user's words.
        EXPECT_EQ(driver.Seen()[0].text,
                  "These files could not be read as pictures:\n" + text +
                      ": it is not a picture in a format the program reads (JPEG, PNG, GIF, BMP or TIFF)\n" + cut +
                      ": it is damaged or cut short\n" + missing + ": it does not exist\n" + fifo +
                      ": it is a special file (a device, pipe or socket), not a picture file\n" + folder +
                      ": it is a folder\n" + huge +
                      ": its picture of 20000 x 20000 pixels is larger than the 100 million pixels a picture may "
                      "have");

        // The other files are in, in their order, each with its image.
        Portfolio* portfolio = CurrentPortfolio();
        ASSERT_EQ(portfolio->GetPictureCount(), 2);
        ASSERT_EQ(form1_->SmoothImageListBox1->Items()->Count(), 4);
        EXPECT_EQ(portfolio->GetPicture(0)->GetFileName(), red);
        EXPECT_EQ(portfolio->GetPicture(1)->GetFileName(), blue);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(portfolio->GetPicture(i)->GetBitmap(), nullptr);
            EXPECT_EQ(form1_->StripPicture(i + 1), portfolio->GetPicture(i));
        }
    });
}

// Files the picture filter refuses before any decoder sees them are named
// with the filter's own cause, not as damaged or unreadable.
TEST_F(AddingArtworksTest, PicturesThatWouldCostFarMoreThanTheirPixelsAreNamedWithTheirCause)
{
    const std::string good = SaveImage("good.png", Qt::red, 64, 48);
    const struct {
        const char* name;
        std::string bytes;
        std::string cause;
    } refused[] = {
        {"scans.jpg", hostile::EmptyScansJpeg(64, 48, 10000),
         "it is a progressive JPEG of more than 100 scans, more than the program reads; no camera or editor writes "
         "so many"},
        {"tile.tif", hostile::TileTiff(16, 65536, size_t{1} << 20),
         "its tiles would need far more memory than the picture itself (tiles of 65536 x 65536 pixels for a "
         "picture of 16 x 16)"},
        {"strips.tif", hostile::OneStripTiff(64, 48, 1),
         "it is damaged: its file locates only 1 of the parts its picture is stored in"},
        {"huge.tif", hostile::OneStripTiff(200000, 200000, 1),
         "its picture of 200000 x 200000 pixels is larger than the 100 million pixels a picture may have"},
    };
    std::vector<std::string> files{good};
    std::string expected = "These files could not be read as pictures:";
    for (const auto& file : refused) {
        files.push_back(files_.Write(file.name, file.bytes));
        expected += "\n" + files.back() + ": " + file.cause;
    }

    OnEitherPath([&](bool handOver) {
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Add(handOver, files);
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        ASSERT_EQ(driver.Seen().size(), 1u);
        EXPECT_EQ(driver.Seen()[0].text, expected);
        ASSERT_EQ(CurrentPortfolio()->GetPictureCount(), 1);
        EXPECT_EQ(CurrentPortfolio()->GetPicture(0)->GetFileName(), good);
        EXPECT_NE(CurrentPortfolio()->GetPicture(0)->GetBitmap(), nullptr);
    });
}

TEST_F(AddingArtworksTest, ASingleUnreadableFileIsNamedAloneAndLeavesThePortfolioUnchanged)
{
    const std::string missing = files_ / "gone.jpg";
    for (const bool handOver : {false, true}) {
        SCOPED_TRACE(handOver ? "hand-over" : "command line");
        if (handOver)
            CurrentPortfolio()->ClearModified();
        ModalDriver driver;
        driver.Press(QMessageBox::Ok);
        Add(handOver, {missing});
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
        EXPECT_EQ(driver.Seen().at(0).text,
                  "The file \"" + missing + "\" could not be read as a picture: it does not exist.");
        EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
        EXPECT_FALSE(CurrentPortfolio()->IsModified());
    }
}

TEST_F(AddingArtworksTest, AHandOverDuringAnAdditionWaitsAndItsArtworksComeAfter)
{
    std::vector<std::string> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(SaveImage("first" + std::to_string(i) + ".jpg", Qt::red, 1600, 1200));
    const std::string later = SaveImage("later.png", Qt::blue, 16, 16);
    {
        NamedPipeClient client;
        ASSERT_TRUE(client.Send(NamedPipeClient::AddArtworksMessage(first)));
    }
    {
        NamedPipeClient client;
        ASSERT_TRUE(client.Send(NamedPipeClient::AddArtworksMessage({later})));
    }
    ASSERT_TRUE(WaitUntil([this] { return CurrentPortfolio()->GetPictureCount() == 9 && !form1_->AddingArtworks(); }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CurrentPortfolio()->GetPicture(i)->GetFileName(), first[i]) << i;
    EXPECT_EQ(CurrentPortfolio()->GetPicture(8)->GetFileName(), later);
}

TEST_F(AddingArtworksTest, AnOpenedPortfolioShowsEveryArtworksThumbnail)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    std::string path = files_ / "three.pfo";
    {
        Portfolio portfolio;
        for (const QColor& colour : colours) {
            auto* picture = new Picture(&portfolio);
            ASSERT_TRUE(picture->LoadFromFile(SaveImage(colour.name().toStdString() + ".png", colour, 50, 40)));
            portfolio.AddPicture(picture);
        }
        portfolio.SetFileName(path);
        ASSERT_TRUE(portfolio.Save());
    }
    ASSERT_TRUE(form1_->OpenPortfolio(path));
    ASSERT_EQ(form1_->SmoothImageListBox1->Items()->Count(), 5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TGPBitmap* thumbnail = Item(i + 1)->Thumbnail.get();
        ASSERT_NE(thumbnail, nullptr);
        const QImage& pixels = thumbnail->NativeBitmap()->image;
        EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), colours[i]);
    }
}

TEST_F(AddingArtworksTest, TheWindowCountsThePicturesAndItsBarNeverStandsEmptyWhileTheyAreRead)
{
    const int count = 40;
    const std::vector<std::string> files = Photos(count, 3000, 2000);

    // Looked at by a timer of the main thread while the pictures come in.
    struct Sample {
        std::string status;
        bool busy;
        int position;
    };
    std::vector<Sample> samples;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TForm15* window = AddingWindow();
        if (!window || !window->isVisible())
            return;
        const std::string status = window->Label1->text().toStdString();
        // Before its first status the window is still being set up.
        if (status.find(" of ") == std::string::npos)
            return;
        const QProgressBar* bar = window->ProgressBar1;
        samples.push_back({status, bar->minimum() == 0 && bar->maximum() == 0, bar->value()});
    });
    timer.start(10);
    form1_.reset();
    form1_ = std::make_unique<TForm1>(files);
    form1_->show();
    ASSERT_TRUE(WaitUntil([this] { return !form1_->AddingArtworks(); }));
    timer.stop();
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), count);

    ASSERT_FALSE(samples.empty()) << "the window showed no count";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.status);
        int read = -1, of = -1;
        ASSERT_EQ(std::sscanf(sample.status.c_str(), "Adding Artworks... %d of %d", &read, &of), 2);
        EXPECT_EQ(of, count);
        EXPECT_TRUE(read >= 0 && read <= count);
        EXPECT_TRUE(sample.busy || sample.position > 0) << "an empty bar that stands still";
    }
}

TEST_F(AddingArtworksTest, CancelStopsTheAdditionAndKeepsWhatCameIn)
{
    // Enough photo-sized pictures that the addition is still under way when
    // the first artwork is in.
    const int count = 150;
    const std::vector<std::string> files = Photos(count, 2400, 1600);

    ModalDriver driver;  // no message may follow a cancel
    form1_.reset();
    form1_ = std::make_unique<TForm1>(files);
    form1_->show();
    ASSERT_TRUE(WaitUntil([this] { return CurrentPortfolio()->GetPictureCount() >= 1; }));
    TForm15* window = AddingWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(form1_->isEnabled());
    QPushButton* cancel = window->Button2;
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), "C&ancel");
    // Pressed on the window where the button shows, as a user does.
    const QPoint at = cancel->geometry().center();
    ASSERT_EQ(window->childAt(at), cancel);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    const int atCancel = CurrentPortfolio()->GetPictureCount();

    ASSERT_TRUE(WaitUntil([window] { return !window->isVisible(); }));
    EXPECT_TRUE(form1_->isEnabled());
    const int kept = CurrentPortfolio()->GetPictureCount();
    EXPECT_GE(kept, atCancel);
    EXPECT_LT(kept, count);
    // Pictures still being read when it stopped are dropped, not added later.
    ASSERT_TRUE(WaitUntil([this] { return !form1_->AddingArtworks(); }));
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), kept);
    EXPECT_EQ(form1_->SmoothImageListBox1->Items()->Count(), kept + 2);
    for (int i = 0; i < kept; ++i)
        EXPECT_EQ(CurrentPortfolio()->GetPicture(i)->GetFileName(), files[i]) << i;
    EXPECT_TRUE(CurrentPortfolio()->IsModified());
    QApplication::processEvents();
    EXPECT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(driver.Seen().empty());
}

} // namespace

// Thirty photos added while decoders are killed from outside at work on
// them: the window goes on, a picture whose decoder was killed is named with
// the cause, and every other one becomes an artwork.
TEST_F(AddingArtworksTest, DecodersKilledInTheMiddleOfThirtyPicturesLoseOnlyThePicturesTheyHeld)
{
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i)
        files.push_back(SaveImage("photo" + std::to_string(i) + ".jpg", QColor(i * 8, 90, 200), 1600, 1200));
    std::atomic<bool> adding{true};
    std::atomic<int> killed{0};
    std::thread killer([&] {
        std::set<pid_t> done;
        while (adding && killed < 3)
            for (const pid_t pid : decoder::testing::Busy())
                if (done.insert(pid).second)
                    killed += KillDecoderByHand(pid);
    });
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    Add(false, files);
    adding = false;
    killer.join();
    const int in = CurrentPortfolio()->GetPictureCount();
    const int named = 30 - in;
    EXPECT_GT(killed, 0);
    EXPECT_LE(named, killed);
    for (int i = 0; i < in; ++i)
        EXPECT_NE(CurrentPortfolio()->GetPicture(i)->GetBitmap(), nullptr);
    if (named > 0) {
        ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
        const std::string& text = driver.Seen().at(0).text;
        std::string cause = std::string(": ") + decoder::kDecoderGaveUpRefusal;
        size_t count = 0;
        for (size_t at = text.find(cause); at != std::string::npos; at = text.find(cause, at + 1))
            ++count;
        EXPECT_EQ(count, size_t(named)) << text;
    }
    // The decoders that replaced them read the next picture.
    Add(true, {SaveImage("after.png", Qt::green, 64, 48)});
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), in + 1);
}

// With no decoder to read pictures, no file is to blame: one message says
// so once, with what to do, and names the files that did not come in.
TEST_F(AddingArtworksTest, WithoutADecoderOneMessageSaysSoOnceInsteadOfNamingEachPictureDamaged)
{
    const std::string red = SaveImage("red.png", Qt::red, 64, 48);
    const std::string blue = SaveImage("blue.jpg", Qt::blue, 64, 48);
    TempDir nowhere;
    decoder::testing::SearchDecoderFrom(nowhere.Path().string());
    ModalDriver driver;
    driver.Press(QMessageBox::Ok);
    Add(true, {red, blue});
    const std::string cause = decoder::Unavailable();
    decoder::testing::SearchDecoderFrom("");
    ASSERT_TRUE(driver.WaitAllDone()) << driver.Report();
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_NE(cause.find("install the program again"), std::string::npos) << cause;
    EXPECT_EQ(driver.Seen()[0].text, "No picture can be read: " + cause + ".\nNot read:\n" + red + "\n" + blue);
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 0);
    // Once the decoder is there again, pictures come in.
    Add(true, {red});
    EXPECT_EQ(CurrentPortfolio()->GetPictureCount(), 1);
}
