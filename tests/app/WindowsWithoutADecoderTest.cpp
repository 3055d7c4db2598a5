// The windows while no picture decoder answers (a huge picture, a loaded
// machine, a hung decoder): each appears and takes input at once, shows a
// moving sign where its picture is awaited, and shows the picture when it
// comes. The program's own pictures need no decoder at all.
#include "app/TForm2.h"
#include "app/TOpenPictureDialog.h"
#include "controls/GPImage.h"
#include "controls/TSmoothImageListBox.h"
#include "controls/TSmoothImageListBoxItem.h"
#include "controls/TSmoothImageListBoxItems.h"
#include "output/ModalResult.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SilentDecoder.h"
#include "tests/support/TempDir.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <csignal>

namespace {

class WindowsWithoutADecoderTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        QImage red(60, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        red_ = QString::fromStdString(files_ / "red.png");
        ASSERT_TRUE(red.save(red_));
    }

    static std::filesystem::path Folder() { return VELMORA_BUILD_DIR_PATH; }

    // Whether the sign shows and moves: two looks at it differ.
    static bool SignMoves(QProgressBar* sign)
    {
        if (!sign || !sign->isVisible())
            return false;
        const QImage first = sign->grab().toImage();
        return QTest::qWaitFor([&] { return sign->grab().toImage() != first; }, 10000);
    }

    TempDir files_;
    QString red_;
};

TEST_F(WindowsWithoutADecoderTest, TheMainWindowShowsItsOwnPicturesWithoutADecoder)
{
    SilentDecoder silent(Folder());
    MakeForms();
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    // The strip's Statement and Add Artwork cells are compiled into the
    // program and decoded here: they come although no decoder answers.
    TSmoothImageListBox* strip = form1_->SmoothImageListBox1;
    const auto cellsShown = [strip] {
        QApplication::processEvents();
        for (int i : {0, 1}) {
            const TGPBitmap* thumbnail = strip->Items()->GetItem(i)->Thumbnail.get();
            if (!thumbnail || const_cast<TGPBitmap*>(thumbnail)->GetWidth() == 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(cellsShown, 30000));
    EXPECT_EQ(SilentDecoder::Waiting(), 0) << "the program's own pictures went to a decoder";
}

TEST_F(WindowsWithoutADecoderTest, TheChoosersPreviewWaitsWithAMovingSignAndTheDialogAnswersMeanwhile)
{
    TOpenPictureDialog dialog;
    dialog.Filter = TOpenPictureDialog::kArtworkFilter;
    dialog.FileName = red_.toStdString();
    {
        SilentDecoder silent(Folder());
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* preview = modal->findChild<QLabel*>("PicturePreview");
            ASSERT_NE(preview, nullptr);
            auto* sign = preview->findChild<QProgressBar*>("PictureBusySign");
            ASSERT_NE(sign, nullptr);
            EXPECT_TRUE(SignMoves(sign));
            EXPECT_TRUE(preview->pixmap().isNull());
            EXPECT_GT(SilentDecoder::Waiting(), 0);
            // The user types on while the picture is awaited.
            auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->clear();
            QTest::keyClicks(name, "elsewhere");
            EXPECT_EQ(name->text(), "elsewhere");
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        ASSERT_TRUE(driver.AllDone()) << driver.Report();
    }
    // With a decoder that answers, the picture takes the sign's place.
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* preview = modal->findChild<QLabel*>("PicturePreview");
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->pixmap().isNull(); }, 60000));
        EXPECT_FALSE(preview->findChild<QProgressBar*>("PictureBusySign")->isVisible());
        const QImage shown = preview->pixmap().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
}

TEST_F(WindowsWithoutADecoderTest, AnAdditionWaitsForItsPictureWithTheMainWindowDrawnAndHeldAndEndsWhenTheDecoderDoes)
{
    MakeForms();
    auto form2 = std::make_unique<TForm2>(form1_.get());
    Form2 = form2.get();
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    SilentDecoder silent(Folder());
    // Once the chooser is closed, the chosen picture is awaited with the
    // main window held, and the program's loop runs: this timer is its
    // witness. It then ends the decoders holding a request, as a crash
    // would, each time one is asked.
    bool heldWhileAwaited = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!heldWhileAwaited)
            heldWhileAwaited = !QApplication::activeModalWidget() && !form1_->isEnabled() && SilentDecoder::Waiting() > 0;
        if (heldWhileAwaited)
            for (pid_t pid : decoder::testing::Busy())
                ::kill(pid, SIGKILL);
    });
    ModalDriver driver;
    driver.ChooseFile(red_).Then([&](QWidget* box) {
        watch.stop();
        EXPECT_EQ(box->parentWidget(), form1_.get());
        static_cast<QMessageBox*>(box)->reject();
    });
    watch.start();
    EXPECT_EQ(Form2->AddArtwork(), mrCancel);
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(heldWhileAwaited);
    EXPECT_TRUE(form1_->isEnabled());
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_NE(driver.Seen()[1].text.find("could not be read as a picture"), std::string::npos) << driver.Seen()[1].text;
    Form2 = nullptr;
}

} // namespace
