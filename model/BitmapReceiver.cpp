/*
 * Streams a BMP file's bytes straight into the decoded bitmap's pixel buffer. Start checks the
 * head and copies what it already holds. Room and Commit, or Write, which loops over them, then
 * place each later piece: rows go into the pixel buffer, and trailing bytes go into the kept frame
 * tail or a reused 64 KiB scratch that is hashed and then overwritten. Finish hands over the image
 * with either the frame or the hex MD5.
 */
#include "model/BitmapReceiver.h"

#include <algorithm>
#include <cstring>

#include "FreeImage/FreeWinBitmap.h"

namespace {

constexpr size_t kTailPiece = size_t{64} << 10;
// A file with no more than this after its rows keeps it, and its MD5 is
// left for later (Picture::BmpFrame); a longer one is hashed as it passes.
constexpr uint64_t kKeptTail = kTailPiece;

}  // namespace

std::unique_ptr<BitmapReceiver> BitmapReceiver::Start(const uint8_t* head, size_t size, uint64_t fileSize)
{
    if (!head || size > fileSize)
        return nullptr;
    std::unique_ptr<BitmapReceiver> receiver(new BitmapReceiver);
    receiver->image_ = std::make_unique<TFreeWinBitmap>();
    size_t rowsOffset = 0;
    if (!receiver->image_->PrepareBmpRows(head, size, fileSize, rowsOffset))
        return nullptr;
    receiver->rows_ = receiver->image_->AccessPixels();
    receiver->rowsOffset_ = rowsOffset;
    receiver->rowsBytes_ = uint64_t(receiver->image_->GetScanWidth()) * uint64_t(receiver->image_->GetHeight());
    receiver->fileSize_ = fileSize;
    // Bytes after the rows; for example, a 1000-byte file with rows at 54 and 900 row bytes leaves
    // 46, which is kept in the frame.
    const uint64_t tailBytes = fileSize - rowsOffset - receiver->rowsBytes_;
    // The head may end inside the rows or run past them.
    const size_t inRows = size_t(std::min<uint64_t>(size - rowsOffset, receiver->rowsBytes_));
    std::memcpy(receiver->rows_, head + rowsOffset, inRows);
    if (tailBytes <= kKeptTail) {
        receiver->frame_ = std::make_unique<Picture::BmpFrame>();
        receiver->frame_->head.assign(head, head + rowsOffset);
        receiver->frame_->tail.resize(size_t(tailBytes));
        // A small file's head can reach past its rows.
        if (const size_t past = size - rowsOffset - inRows; past > 0)
            std::memcpy(receiver->frame_->tail.data(), head + rowsOffset + inRows, past);
    } else {
        // The whole head is hashed here, so later Commits continue the digest in file order.
        receiver->md5_.Update(head, size);
    }
    receiver->received_ = size;
    return receiver;
}

BitmapReceiver::~BitmapReceiver() = default;

std::span<uint8_t> BitmapReceiver::Room(size_t wanted)
{
    const uint64_t left = fileSize_ - received_;
    const uint64_t at = received_ - rowsOffset_;
    // Rows come first, and a span never crosses into the tail: with 900 row bytes, at 890 and
    // wanted 50, only 10 are offered.
    if (at < rowsBytes_) {
        room_ = rows_ + at;
        return {room_, size_t(std::min<uint64_t>({wanted, left, rowsBytes_ - at}))};
    }
    if (frame_) {
        room_ = frame_->tail.data() + (at - rowsBytes_);
        return {room_, size_t(std::min<uint64_t>(wanted, left))};
    }
    if (tail_.empty())
        tail_.resize(kTailPiece);
    room_ = tail_.data();
    return {room_, size_t(std::min<uint64_t>({wanted, left, tail_.size()}))};
}

void BitmapReceiver::Commit(size_t length)
{
    // A kept frame holds the tail whole, so only the streamed case hashes.
    if (!frame_)
        md5_.Update(room_, length);
    received_ += length;
}

bool BitmapReceiver::Write(const uint8_t* data, size_t length)
{
    // Checked before any copy, so an overflowing write takes nothing; each pass then gets at least
    // one byte and the loop ends.
    if (length > fileSize_ - received_)
        return false;
    while (length > 0) {
        const std::span<uint8_t> room = Room(length);
        std::memcpy(room.data(), data, room.size());
        Commit(room.size());
        data += room.size();
        length -= room.size();
    }
    return true;
}

Picture::Decoded BitmapReceiver::Finish()
{
    Picture::Decoded result;
    // Finish empties image_, so a second call also returns an empty result.
    if (!image_ || received_ != fileSize_)
        return result;
    if (frame_) {
        result.frame = std::move(frame_);
    } else {
        const MD5 md5;
        const HashDigest digest = md5_.Finish();
        result.hash = md5.ToHex(digest.get());
    }
    result.image = std::move(image_);
    return result;
}
