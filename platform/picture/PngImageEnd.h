#pragma once
// Where a PNG's picture ends in its image data: where the zlib stream its
// IDAT chunks carry has given the picture's filtered rows. A file can hold
// gigabytes of data after a small picture, behind the stream's end or
// inside the stream itself (a few megabytes of deflated zeros), and the
// decoder inflates all of it; so the stream is followed, in every file,
// only as far as the rows go.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture/PngChunks.h"

class TPngImageEnd {
public:
    // Whether `header` is an IHDR chunk of a colour type and size the rows
    // can be counted for (the decoder refuses any other).
    static bool Follows(const TPngChunk& header);

    // Once Follows(header).
    explicit TPngImageEnd(const TPngChunk& header);
    ~TPngImageEnd();
    TPngImageEnd(const TPngImageEnd&) = delete;
    TPngImageEnd& operator=(const TPngImageEnd&) = delete;

    // Follows the stream through the data of the next IDAT chunk and
    // returns how many of its bytes the picture uses: all of them until the
    // stream ends or has given more than the rows. Damaged data ends the
    // following too, the chunk kept whole: the decoder fails there as it
    // would. A picture past the pixel limit, which no decoder is given,
    // uses none.
    size_t Feed(const uint8_t* data, size_t size);
    bool Ended() const { return ended_; }
    // True when the stream went on after the rows: the data fed, cut where
    // Feed said, then holds no end of its stream, which a decoder needs.
    bool RanOn() const { return ranOn_; }
    // Once RanOn(): a zlib stream of the picture's rows alone.
    std::vector<uint8_t> RowsAlone() const;

private:
    struct Span {
        const uint8_t* data;
        size_t size;
    };

    uint64_t rows_ = 0;  // bytes of the filtered rows; 0 when none are wanted
    uint64_t made_ = 0;  // of them, inflated so far
    std::vector<Span> fed_;
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
    bool ranOn_ = false;
};
