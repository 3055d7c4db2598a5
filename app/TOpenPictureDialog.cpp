#include "app/TOpenPictureDialog.h"

#include "app/PendingPicture.h"
#include "app/ScreenPixmap.h"
#include "app/ThumbnailIconModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace {

// Where the last picture was chosen, for every picture chooser of the run.
QString& LastFolder()
{
    static QString folder;
    return folder;
}

// The thumbnail list's items: each one cell, its icon in a square of the
// thumbnails' size whatever the icon is. An item that changed size as its
// thumbnail came repainted only its new rectangle: its name, moved down,
// stayed drawn where it was too until a scroll.
class ThumbnailCell : public QStyledItemDelegate {
public:
    ThumbnailCell(const QSize& cell, const QSize& icon, QObject* parent)
        : QStyledItemDelegate(parent), cell_(cell), icon_(icon)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationSize = icon_;
    }

private:
    QSize cell_;
    QSize icon_;
};

} // namespace

TOpenPictureDialog::TOpenPictureDialog() = default;
TOpenPictureDialog::~TOpenPictureDialog() = default;

void TOpenPictureDialog::PrepareDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (FileName.empty() && !LastFolder().isEmpty() && QDir(LastFolder()).exists())
        dialog.setDirectory(LastFolder());
    QObject::connect(&dialog, &QFileDialog::fileSelected,
                     [](const QString& file) { LastFolder() = QFileInfo(file).absolutePath(); });
    auto* preview = new QLabel(&dialog);
    preview->setObjectName("PicturePreview");
    preview->setFixedSize(kPreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    // Read on a worker: a large picture, or a decoder that is slow to
    // answer, must not hold the dialog (its highlight came only with the
    // preview, seconds after the click).
    auto* pending = new PendingPicture(preview);
    const auto show = [preview, pending](const QString& path) {
        preview->clear();
        pending->Ask([path] { return ReadFittedScreenImage(path, kPreviewSize); },
                     [preview](const QImage& image) {
                         preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
                     });
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, show);
    if (!FileName.empty())
        show(QString::fromStdString(FileName));
    if (ThumbnailView)
        SwitchToThumbnailView(dialog);
}

void TOpenPictureDialog::SwitchToThumbnailView(QFileDialog& dialog)
{
    dialog.setViewMode(QFileDialog::List);
    auto* list = dialog.findChild<QListView*>("listView");
    auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (!files)
        return;
    // The icons come after the folder shows: reading them first held the
    // whole program for seconds in a folder of camera pictures.
    const QSize cell = kThumbnailSize + QSize(32, 40);
    auto* thumbnails = new ThumbnailIconModel(files, kThumbnailSize, &dialog);
    dialog.setProxyModel(thumbnails);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, thumbnails, &ThumbnailIconModel::DropWaitingReads);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(kThumbnailSize);
    list->setGridSize(cell);
    list->setItemDelegate(new ThumbnailCell(cell, kThumbnailSize, list));
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    list->setMovement(QListView::Static);
}
