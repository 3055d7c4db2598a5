// The picture chooser entering a folder of camera pictures: the folder's
// entries show before any thumbnail is read, and the thumbnails come in as
// they are read, the camera's own where a picture holds one.
#include "app/TOpenPictureDialog.h"
#include "tests/support/ExifThumbnailJpeg.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

// The colour in the middle of an item's icon as the list shows it.
QColor IconColour(const QModelIndex& item)
{
    const QImage icon = item.data(Qt::DecorationRole).value<QIcon>().pixmap(TOpenPictureDialog::kThumbnailSize).toImage();
    return icon.isNull() ? QColor() : icon.pixelColor(icon.width() / 2, icon.height() / 2);
}

enum class Icon { Other, Green, Blue };

// Which thumbnail an icon shows, if any (JPEG colours are near, not exact).
Icon Kind(const QColor& c)
{
    if (c.green() > 200 && c.red() < 60 && c.blue() < 60)
        return Icon::Green;
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
        return Icon::Blue;
    return Icon::Other;
}

TEST(PictureChooser, AFolderShowsAtOnceAndItsThumbnailsComeInAsTheyAreRead)
{
    // Camera pictures red with a green thumbnail of their own, and blue
    // pictures with none.
    TempDir folder;
    constexpr int kPictures = 40;
    for (int i = 0; i < kPictures; ++i) {
        const std::string number = std::to_string(100 + i);
        if (i % 2 == 0)
            folder.Write("camera-" + number + ".jpg",
                         JpegWithExifThumbnail(Filled(QSize(1600, 1200), Qt::red), Filled(QSize(160, 120), Qt::green))
                             .toStdString());
        else
            folder.Write("plain-" + number + ".jpg", EncodedJpeg(Filled(QSize(1600, 1200), Qt::blue)).toStdString());
    }

    TOpenPictureDialog dialog;
    dialog.ThumbnailView = true;
    dialog.Filter = TOpenPictureDialog::kArtworkFilter;
    int rowsShown = 0, thumbnailsAsShown = 0, thumbnailsLater = 0;
    std::string wrong;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* files = static_cast<QFileDialog*>(modal);
        auto* list = files->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* shown = list->model();
        // The moment the entries reach the list: what the user sees then.
        QObject::connect(shown, &QAbstractItemModel::rowsInserted, modal, [&, shown](const QModelIndex& parent, int first, int last) {
            if (parent.data(QFileSystemModel::FilePathRole).toString().toStdString() != folder.Path().string())
                return;
            for (int row = first; row <= last; ++row, ++rowsShown)
                thumbnailsAsShown += Kind(IconColour(shown->index(row, 0, parent))) != Icon::Other;
        });
        // The user types the folder and presses Enter.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(folder.Path().string()));
        QTest::keyClick(name, Qt::Key_Return);
        const auto root = [&] { return list->rootIndex(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->rowCount(root()) == kPictures; }, 30000));
        // Every thumbnail arrives, each of the right kind.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                thumbnailsLater = 0;
                wrong.clear();
                for (int row = 0; row < shown->rowCount(root()); ++row) {
                    const QModelIndex item = shown->index(row, 0, root());
                    const Icon icon = Kind(IconColour(item));
                    const bool camera = item.data().toString().startsWith("camera-");
                    if (icon == (camera ? Icon::Green : Icon::Blue))
                        ++thumbnailsLater;
                    else if (icon != Icon::Other)
                        wrong += item.data().toString().toStdString() + " ";
                }
                return thumbnailsLater == kPictures;
            },
            60000));
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_EQ(rowsShown, kPictures);
    EXPECT_EQ(thumbnailsAsShown, 0) << "the folder waited for its thumbnails before it showed";
    EXPECT_EQ(thumbnailsLater, kPictures);
    EXPECT_EQ(wrong, "");
}

// What the screen shows of the file list against the list drawn afresh:
// equal unless something drawn before stays where nothing is now.
bool ListOnScreenIsAsDrawnAfresh(QListView* list)
{
    QWidget* window = list->window();
    const QRect area(list->viewport()->mapTo(window, QPoint(0, 0)), list->viewport()->size());
    const QImage screen = window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height()).toImage();
    const QImage fresh = list->viewport()->grab().toImage();
    return !screen.isNull() && screen.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32);
}

// An icon that came in changed its item's size, and only the item's new
// rectangle was drawn again: its name, moved, stayed drawn where it had
// been too, until a scroll.
TEST(PictureChooser, AnArrivingThumbnailLeavesNothingOfTheItemDrawnBeforeIt)
{
    TempDir folder;
    // Wide: its thumbnail is far lower than the icon that stands for it first.
    folder.Write("wide.jpg", EncodedJpeg(Filled(QSize(1600, 100), Qt::blue)).toStdString());

    TOpenPictureDialog dialog;
    dialog.ThumbnailView = true;
    dialog.Filter = TOpenPictureDialog::kArtworkFilter;
    bool arrived = false, clean = false;
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* files = static_cast<QFileDialog*>(modal);
        auto* list = files->findChild<QListView*>("listView");
        ASSERT_NE(list, nullptr);
        files->setDirectory(QString::fromStdString(folder.Path().string()));
        QAbstractItemModel* shown = list->model();
        const auto item = [&] { return shown->index(0, 0, list->rootIndex()); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->rowCount(list->rootIndex()) == 1; }, 30000));
        // Drawn first with the icon the file's name gives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ListOnScreenIsAsDrawnAfresh(list); }, 10000));
        arrived = QTest::qWaitFor([&] { return Kind(IconColour(item())) == Icon::Blue; }, 60000);
        clean = QTest::qWaitFor([&] { return ListOnScreenIsAsDrawnAfresh(list); }, 10000);
        static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(driver.AllDone()) << driver.Report();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(clean) << "the list on screen kept what was drawn before the thumbnail came";
}

} // namespace
