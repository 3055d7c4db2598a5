// The widget file dialogs at their default size: size, type and date
// columns and a type box that show their whole text.
#include "app/TOpenPictureDialog.h"
#include "output/FileDialog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Checks the dialog as it first shows, then cancels it.
void CheckShownDialog(QWidget* modal)
{
    // Closed however the checks end, so that a failure cannot hang the run.
    const std::unique_ptr<QWidget, void (*)(QWidget*)> closer(modal, [](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* details = dialog->findChild<QAbstractButton*>("detailModeButton");
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details, Qt::LeftButton);
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    // The folder is read in the background: wait for its three files and
    // their dates.
    const auto listed = [tree] {
        const QModelIndex root = tree->rootIndex();
        if (tree->model()->rowCount(root) < 3)
            return false;
        for (int row = 0; row < 3; ++row)
            if (tree->model()->index(row, 3, root).data().toString().isEmpty())
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, 10000));
    QApplication::processEvents();
    // What the rows and the headers need, as the view measures them with
    // their margins: size, type and date.
    for (int column = 1; column <= 3; ++column) {
        SCOPED_TRACE(tree->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(tree->header()->sectionSize(column), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column));
        EXPECT_GE(tree->header()->sectionSize(column), tree->header()->sectionSizeHint(column));
    }
    // And all of them in view, without scrolling, unless the dialog would
    // outgrow the screen (the test's screen is 800 pixels wide).
    if (dialog->width() < dialog->screen()->availableGeometry().width())
        EXPECT_LE(tree->header()->length(), tree->viewport()->width());
    else
        EXPECT_EQ(dialog->width(), dialog->screen()->availableGeometry().width());

    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    QStyleOptionComboBox option;
    option.initFrom(types);
    option.editable = types->isEditable();
    option.frame = types->hasFrame();
    const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
    for (int i = 0; i < types->count(); ++i)
        EXPECT_LE(types->fontMetrics().horizontalAdvance(types->itemText(i)), field.width()) << types->itemText(i).toStdString();
}

TEST(FileDialogFit, DetailColumnsAndTypeBoxShowTheirWholeText)
{
    TempDir folder;
    // "99.74 KiB", "1023.44 KiB" and a few bytes, of three types; one
    // changed on a late evening of a long month.
    for (const auto& [name, size] : {std::pair{"a.jpg", 102133}, std::pair{"b.tiff", 1048000}, std::pair{"c.png", 5}}) {
        const std::string path = folder.Write(name, "x");
        std::filesystem::resize_file(path, size);
    }
    QFile late(QString::fromStdString(folder / "a.jpg"));
    ASSERT_TRUE(late.open(QIODevice::ReadWrite));
    ASSERT_TRUE(late.setFileTime(QDateTime(QDate(2025, 9, 28), QTime(22, 58, 58)), QFileDevice::FileModificationTime));
    late.close();
    struct Row {
        const char* label;
        std::function<std::unique_ptr<TFileDialog>()> make;
    } const rows[] = {
        {"picture chooser",
         [] {
             auto chooser = std::make_unique<TOpenPictureDialog>();
             chooser->Filter = TOpenPictureDialog::kArtworkFilter;
             return std::unique_ptr<TFileDialog>(std::move(chooser));
         }},
        {"save dialog",
         [] {
             auto save = std::make_unique<TSaveDialog>();
             save->Filter = "Pictures to keep (PNG, JPEG, BMP, GIF or TIFF)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff";
             return std::unique_ptr<TFileDialog>(std::move(save));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::unique_ptr<TFileDialog> dialog = row.make();
        dialog->InitialDir = folder.Path().string();
        ModalDriver driver;
        driver.Then(CheckShownDialog);
        EXPECT_FALSE(dialog->Execute());
        EXPECT_TRUE(driver.AllDone()) << driver.Report();
    }
}

} // namespace
