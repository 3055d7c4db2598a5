#pragma once
// ThumbnailIconModel: the picture chooser's file list with each picture's
// thumbnail as its icon. The folder shows at once with the icons the file
// names give; each thumbnail is read off the main thread as the list asks
// for it, the smallest files first, and takes its place in the list as it
// comes. A camera JPEG's own thumbnail is read where it has one. Made on
// the main thread, for one file dialog; it never waits for a read under
// way, which goes on after it (a decoder may be slow to answer) and is
// dropped.
#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QTimer>

#include <memory>

class QFileSystemModel;

class ThumbnailIconModel : public QIdentityProxyModel {
public:
    ThumbnailIconModel(QFileSystemModel* files, const QSize& size, QObject* parent = nullptr);
    ~ThumbnailIconModel() override;

    QVariant data(const QModelIndex& index, int role) const override;

    // The reads not yet begun are dropped: the user went to another folder.
    void DropWaitingReads();

    struct Reads;

private:
    void Request(const QString& path, qint64 bytes);
    // Takes in the thumbnails read meanwhile.
    void Collect();

    QFileSystemModel* files_;
    QSize size_;
    // By path: the thumbnail, or a null icon for a file that has none.
    QHash<QString, QIcon> made_;
    // Asked for and not yet taken in.
    QSet<QString> waiting_;
    // Shared with the readers, which hand their thumbnails over there; a
    // timer of the main thread takes them in, which works in any event
    // loop the dialog runs in, and shows a burst of them with one change
    // of the list.
    std::shared_ptr<Reads> reads_;
    QTimer collect_;
};
