#include "app/PictureReads.h"

#include "model/Options.h"
#include "model/Picture.h"
#include "platform/rtl/ControlGroup.h"
#include "zip/TZAWorkerPool.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The strip's loader runs at 10.
const int kWorkerNice = 15;

} // namespace

DecodedArtwork::DecodedArtwork() = default;
DecodedArtwork::~DecodedArtwork() = default;
DecodedArtwork::DecodedArtwork(DecodedArtwork&&) noexcept = default;
DecodedArtwork& DecodedArtwork::operator=(DecodedArtwork&&) noexcept = default;

PictureReads::PictureReads(std::vector<std::string> files)
    : files_(std::move(files)), results_(files_.size()), done_(files_.size(), false)
{
    // Made here, not first on a worker: the settings are the main thread's.
    Options::Instance();
    const int count = static_cast<int>(files_.size());
    pool_ = std::make_unique<TZAWorkerPool>(std::clamp(UsableProcessors(), 1, std::max(count, 1)));
    for (size_t i = 0; i < files_.size(); ++i)
        pool_->Submit([this, i] {
            // Background work, below the strip loader's priority: the main
            // thread, and that loader when the main thread waits for it,
            // must not queue behind a core's worth of decoding.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
            Read(i);
        });
}

PictureReads::~PictureReads()
{
    StopAndWait();
}

void PictureReads::StopAndWait()
{
    Stop();
    pool_.reset();
}

void PictureReads::MakeThumbnails(const StripThumbnail& thumbnail)
{
    std::lock_guard lock(mutex_);
    thumbnail_ = thumbnail;
}

void PictureReads::Stop()
{
    stopped_ = true;
}

void PictureReads::Read(size_t i)
{
    DecodedArtwork result;
    try {
        // Only a regular file is opened: reading a FIFO or a device would
        // wait for ever, and a folder is no picture.
        struct stat st{};
        if (!stopped_ && ::stat(files_[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            auto picture = std::make_unique<Picture>(nullptr);
            picture->SetTitle("New Artwork");
            if (picture->LoadFromFile(files_[i]) && picture->GetBitmap()) {
                std::optional<StripThumbnail> thumbnail;
                {
                    std::lock_guard lock(mutex_);
                    thumbnail = thumbnail_;
                }
                if (thumbnail)
                    result.thumbnail = thumbnail->Make(*picture->GetBitmap());
                result.picture = std::move(picture);
            }
        }
    } catch (...) {
        // Out of memory for this one: it is reported with the unreadable.
        result = DecodedArtwork{};
    }
    std::lock_guard lock(mutex_);
    results_[i] = std::move(result);
    done_[i] = true;
    ++readCount_;
    ready_.notify_all();
}

bool PictureReads::WaitFor(size_t i, std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    return ready_.wait_for(lock, wait, [&] { return done_[i]; });
}

DecodedArtwork PictureReads::Take(size_t i)
{
    std::optional<StripThumbnail> thumbnail;
    DecodedArtwork result;
    {
        std::lock_guard lock(mutex_);
        result = std::move(results_[i]);
        thumbnail = thumbnail_;
    }
    // Read before the strip was there.
    if (result.picture && result.thumbnail.isNull() && thumbnail) {
        try {
            result.thumbnail = thumbnail->Make(*result.picture->GetBitmap());
        } catch (...) {
            result = DecodedArtwork{};
        }
    }
    return result;
}
