#include "app/TOpenPictureDialog.h"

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

namespace {

// Where the last picture was chosen, for every picture chooser of the run.
QString& LastFolder()
{
    static QString folder;
    return folder;
}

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
    const auto show = [preview](const QString& path) {
        const QImage image = ReadFittedScreenImage(path, kPreviewSize);
        preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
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
    auto* thumbnails = new ThumbnailIconModel(files, kThumbnailSize, &dialog);
    dialog.setProxyModel(thumbnails);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, thumbnails, &ThumbnailIconModel::DropWaitingReads);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(kThumbnailSize);
    list->setGridSize(kThumbnailSize + QSize(32, 40));
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    list->setMovement(QListView::Static);
}
