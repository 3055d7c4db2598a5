#include "app/AddArtworksThread.h"

#include "app/UnreadablePictures.h"
#include "model/Picture.h"
#include "output/MessageBox.h"

#include <chrono>

AddArtworksThread::AddArtworksThread(Portfolio* portfolio, std::unique_ptr<PictureReads> reads,
                                     const StripThumbnail& thumbnail, Deliver deliver)
    : ProgressThread("Adding Artworks...", false), portfolio_(portfolio), reads_(std::move(reads)),
      deliver_(std::move(deliver))
{
    reads_->MakeThumbnails(thumbnail);
}

AddArtworksThread::~AddArtworksThread()
{
    Terminate();
    reads_->Stop();
    if (Started())
        WaitFor();
}

void AddArtworksThread::Execute()
{
    const std::vector<std::string>& files = reads_->Files();
    const int count = static_cast<int>(files.size());
    const auto stopping = [this] { return Terminated() || Cancelled(); };

    // The window comes while the workers read: at start-up the main thread
    // shows it only once the main window is up.
    ShowProgressForm();
    OfferCancel();
    // The workers read in any order, and the first picture takes as long as
    // any: the bar moves as busy until one is read, then counts those read.
    int shown = -1;
    const auto showCount = [&] {
        const int read = static_cast<int>(reads_->ReadCount());
        if (read == shown)
            return;
        shown = read;
        if (read > 0)
            SetProgress(read, count);
        SetStatus("Adding Artworks... " + std::to_string(read) + " of " + std::to_string(count));
    };
    if (reads_->ReadCount() == 0)
        ShowBusy();
    showCount();

    int next = 0;
    while (next < count && !stopping()) {
        std::vector<DecodedArtwork> batch;
        // A cancel must not wait for a picture that takes long.
        const bool ready = reads_->WaitFor(next, std::chrono::milliseconds(50));
        showCount();
        if (!ready)
            continue;
        for (; next < count && reads_->WaitFor(next, std::chrono::milliseconds(0)); ++next) {
            DecodedArtwork artwork = reads_->Take(next);
            if (!artwork.picture) {
                unreadable_.push_back(files[next]);
                continue;
            }
            artwork.picture->SetOwner(portfolio_);
            batch.push_back(std::move(artwork));
        }
        if (!batch.empty())
            Synchronize([this, &batch, &stopping] {
                if (!stopping())
                    deliver_(batch);
            });
        // What was read meanwhile, and the whole count once the last is in.
        showCount();
    }
    // Cancelled: the window goes now, before the pictures still being read
    // end, and the main window is free again with what came in; those
    // pictures are dropped. On a stop the files not yet begun are skipped.
    reads_->Stop();
    if (Cancelled() && !Terminated())
        Synchronize([this] { HideProgressForm(); });
    reads_->StopAndWait();
    HideProgressForm();
    if (Terminated() || Cancelled())
        return;
    if (!unreadable_.empty())
        SyncMessageBox(UnreadablePicturesText(unreadable_), "Oooops!", MB_OK | MB_ICONERROR);
}
