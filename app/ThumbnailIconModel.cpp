#include "app/ThumbnailIconModel.h"

#include "app/ScreenPixmap.h"

#include <QFileSystemModel>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <mutex>
#include <utility>
#include <vector>

struct ThumbnailIconModel::Reads {
    std::mutex lock;
    // Cleared when the model goes: nothing more is read.
    bool wanted = true;
    // Not yet begun, smallest first (then in the order asked).
    std::multimap<qint64, std::pair<QString, QSize>> queued;
    std::vector<std::pair<QString, QImage>> read;
    int readers = 0;
};

namespace {

// A few readers: the machine has other work, and a camera folder's
// thumbnails are read in a second or two even so. Never waited for on the
// way out, nor when a dialog closes.
QThreadPool& IconReaders()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

void ReadQueued(const std::shared_ptr<ThumbnailIconModel::Reads>& reads)
{
    for (;;) {
        QString path;
        QSize size;
        {
            const std::lock_guard<std::mutex> hold(reads->lock);
            if (!reads->wanted || reads->queued.empty()) {
                --reads->readers;
                return;
            }
            auto first = reads->queued.begin();
            std::tie(path, size) = first->second;
            reads->queued.erase(first);
        }
        QImage thumbnail = ReadFittedScreenImage(path, size, true);
        const std::lock_guard<std::mutex> hold(reads->lock);
        if (reads->wanted)
            reads->read.emplace_back(path, std::move(thumbnail));
    }
}

}  // namespace

ThumbnailIconModel::ThumbnailIconModel(QFileSystemModel* files, const QSize& size, QObject* parent)
    : QIdentityProxyModel(parent), files_(files), size_(size), reads_(std::make_shared<Reads>())
{
    collect_.setInterval(30);
    connect(&collect_, &QTimer::timeout, this, &ThumbnailIconModel::Collect);
    setSourceModel(files);
}

ThumbnailIconModel::~ThumbnailIconModel()
{
    const std::lock_guard<std::mutex> hold(reads_->lock);
    reads_->wanted = false;
    reads_->queued.clear();
    reads_->read.clear();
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
    bool start = false;
    {
        const std::lock_guard<std::mutex> hold(reads_->lock);
        // The smallest files first: many icons soon rather than few.
        reads_->queued.emplace(std::max<qint64>(bytes, 0), std::make_pair(path, size_));
        if (reads_->readers < IconReaders().maxThreadCount()) {
            ++reads_->readers;
            start = true;
        }
    }
    if (start)
        IconReaders().start([reads = reads_] { ReadQueued(reads); });
}

void ThumbnailIconModel::Collect()
{
    std::vector<std::pair<QString, QImage>> read;
    {
        const std::lock_guard<std::mutex> hold(reads_->lock);
        read.swap(reads_->read);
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
    {
        const std::lock_guard<std::mutex> hold(reads_->lock);
        reads_->queued.clear();
    }
    // Those already being read are taken in all the same; the others are
    // asked for again when the list shows them again.
    waiting_.clear();
}
