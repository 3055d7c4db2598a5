#pragma once
// Where a PNG's picture ends in its image data: at the end of the zlib
// stream its IDAT chunks carry. The decoder reads whatever image data
// follows only to pass over it, and a file can hold gigabytes of it
// behind a small picture; the stream's end is found by inflating it, which
// costs as much again as the decoder's own inflating, so it is looked for
// only in files larger than their picture honestly needs.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "platform/picture/PngChunks.h"

class TPngImageEnd {
public:
    // Room for the metadata a file may carry besides its image data
    // (profiles, text, a camera's EXIF block).
    static constexpr size_t kMetadataRoom = size_t{16} << 20;

    // True when a file of `fileSize` bytes whose header chunk is `header`
    // is larger than the deflated image data of its picture can be (one
    // eighth more than the raw rows, what zlib's worst case stays within)
    // plus kMetadataRoom.
    static bool WorthFollowing(const TPngChunk& header, size_t fileSize);

    TPngImageEnd();
    ~TPngImageEnd();
    TPngImageEnd(const TPngImageEnd&) = delete;
    TPngImageEnd& operator=(const TPngImageEnd&) = delete;

    // Follows the stream through the data of the next IDAT chunk and
    // returns how many of its bytes the picture uses: all of them until the
    // stream ends. Damaged data ends the following too, the chunk kept
    // whole: the decoder fails there as it would.
    size_t Feed(const uint8_t* data, size_t size);
    bool Ended() const { return ended_; }

private:
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
};
