#include "app/ThumbnailIconModel.h"

#include "app/ScreenPixmap.h"

#include <QFileSystemModel>
#include <QPixmap>
#include <QThread>
#include <algorithm>
#include <limits>

ThumbnailIconModel::ThumbnailIconModel(QFileSystemModel* files, const QSize& size, QObject* parent)
    : QIdentityProxyModel(parent), files_(files), size_(size)
{
    // A few readers: the machine has other work, and a camera folder's
    // thumbnails are read in a second or two even so.
    reads_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    collect_.setInterval(30);
    connect(&collect_, &QTimer::timeout, this, &ThumbnailIconModel::Collect);
    setSourceModel(files);
}

ThumbnailIconModel::~ThumbnailIconModel()
{
    // A read under way hands its thumbnail to this model as it ends.
    reads_.clear();
    reads_.waitForDone();
}

QVariant ThumbnailIconModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0) {
        const QModelIndex source = mapToSource(index);
        if (!files_->isDir(source)) {
            const QString path = files_->filePath(source);
            const auto made = made_.constFind(path);
            if (made != made_.constEnd() && !made->isNull())
                return *made;
            // Asked for by the list as it shows the item.
            if (made == made_.constEnd() && !waiting_.contains(path))
                const_cast<ThumbnailIconModel*>(this)->Request(path, files_->size(source));
        }
    }
    return QIdentityProxyModel::data(index, role);
}

void ThumbnailIconModel::Request(const QString& path, qint64 bytes)
{
    waiting_.insert(path);
    if (!collect_.isActive())
        collect_.start();
    // The smallest files first: many icons soon rather than few.
    const int priority = -int(std::min<qint64>(std::max<qint64>(bytes, 0) / 1024, std::numeric_limits<int>::max()));
    reads_.start(
        [this, path, size = size_] {
            QImage thumbnail = ReadFittedScreenImage(path, size, true);
            const std::lock_guard<std::mutex> hold(readLock_);
            read_.emplace_back(path, std::move(thumbnail));
        },
        priority);
}

void ThumbnailIconModel::Collect()
{
    std::vector<std::pair<QString, QImage>> read;
    {
        const std::lock_guard<std::mutex> hold(readLock_);
        read.swap(read_);
    }
    int first = std::numeric_limits<int>::max(), last = -1;
    QModelIndex parent;
    for (const auto& [path, thumbnail] : read) {
        waiting_.remove(path);
        made_.insert(path, thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)));
        const QModelIndex index = mapFromSource(files_->index(path));
        if (!index.isValid())
            continue;
        // The items of one folder change together; another folder's alone.
        if (last >= 0 && index.parent() != parent) {
            emit dataChanged(this->index(first, 0, parent), this->index(last, 0, parent), {Qt::DecorationRole});
            first = std::numeric_limits<int>::max();
            last = -1;
        }
        parent = index.parent();
        first = std::min(first, index.row());
        last = std::max(last, index.row());
    }
    if (last >= 0)
        emit dataChanged(index(first, 0, parent), index(last, 0, parent), {Qt::DecorationRole});
    if (waiting_.isEmpty())
        collect_.stop();
}

void ThumbnailIconModel::DropWaitingReads()
{
    reads_.clear();
    // Those already being read are taken in all the same; the others are
    // asked for again when the list shows them again.
    waiting_.clear();
}
