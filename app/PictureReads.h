#pragma once
// PictureReads: picture files read into new artworks on worker threads, one
// per usable core and below the main thread's priority, from the moment it
// is made; the adding job takes them over in the files' order. At start-up
// it is made as soon as the application exists, so the pictures named on
// the command line decode while the main window is still being built.
//
// A picture belongs to no portfolio until the job takes it, so reading
// changes no portfolio. Once the strip's size is known (MakeThumbnails),
// each picture read from then on gets its strip thumbnail on its worker too.
#include "app/StripThumbnail.h"

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Picture;
class TZAWorkerPool;

// A new picture, titled "New Artwork", with its strip thumbnail.
struct DecodedArtwork {
    DecodedArtwork();
    ~DecodedArtwork();
    DecodedArtwork(DecodedArtwork&&) noexcept;
    DecodedArtwork& operator=(DecodedArtwork&&) noexcept;
    std::unique_ptr<Picture> picture;
    QImage thumbnail;
};

class PictureReads {
public:
    // Starts reading at once.
    explicit PictureReads(std::vector<std::string> files);
    // Skips the files not yet begun and waits for those under way.
    ~PictureReads();
    PictureReads(const PictureReads&) = delete;
    PictureReads& operator=(const PictureReads&) = delete;

    const std::vector<std::string>& Files() const { return files_; }
    // Main thread: pictures read from now on get their thumbnail as well.
    void MakeThumbnails(const StripThumbnail& thumbnail);
    // Any thread: the files not yet begun are skipped.
    void Stop();
    // Stops, then waits for the reads under way; one thread at a time.
    void StopAndWait();
    // Waits at most `wait` for file i; true once it is read (or skipped).
    bool WaitFor(size_t i, std::chrono::milliseconds wait);
    // Any thread: how many files are read (or skipped) so far, in any order.
    size_t ReadCount() const { return readCount_.load(); }
    // After WaitFor said so, after MakeThumbnails: the artwork of file i,
    // without a picture for a file that is missing, is no regular file, does
    // not decode or was skipped.
    DecodedArtwork Take(size_t i);

private:
    void Read(size_t i);

    const std::vector<std::string> files_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<DecodedArtwork> results_;
    std::vector<bool> done_;
    std::optional<StripThumbnail> thumbnail_;
    std::atomic<bool> stopped_{false};
    std::atomic<size_t> readCount_{0};
    // Last: it goes first, joining its tasks while what they use is still here.
    std::unique_ptr<TZAWorkerPool> pool_;
};
