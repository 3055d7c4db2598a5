#include "platform/picture/DecoderInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/picture/JpegSegments.h"
#include "platform/picture/PngChunks.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PngImageEnd.h"
#include "platform/picture/TiffDirectories.h"

namespace {

bool StartsWith(const uint8_t* payload, size_t size, const char* tag, size_t tagSize)
{
    return size >= tagSize && std::memcmp(payload, tag, tagSize) == 0;
}

// The segments a JPEG decoder needs for the pixels: frame headers (SOF0 to
// SOF15), Huffman and arithmetic tables, quantisation tables, the restart
// interval and the scans; JFIF for the density, Adobe for how the colour
// components are stored.
bool DecoderNeeds(uint8_t marker, const uint8_t* payload, size_t size)
{
    if (marker >= 0xC0 && marker <= 0xCF)
        return true;
    switch (marker) {
    case 0xDA:  // start of scan
    case 0xDB:  // quantisation tables
    case 0xDD:  // restart interval
        return true;
    case 0xE0:
        return StartsWith(payload, size, "JFIF\0", 5);
    case 0xEE:
        return StartsWith(payload, size, "Adobe", 5);
    default:
        return false;
    }
}

// Ancillary PNG chunks that change the pixels a decoder makes or what the
// picture says of its size; every other ancillary chunk is metadata.
bool PngDecoderNeeds(const uint8_t* type)
{
    // Critical chunks (an upper-case first letter) stay, known or not: a
    // decoder refuses those it does not know, as it must.
    if ((type[0] & 0x20) == 0)
        return true;
    for (const char* kept : {"tRNS", "gAMA", "bKGD", "pHYs"})
        if (std::memcmp(type, kept, 4) == 0)
            return true;
    return false;
}

// Directory entries that lead the picture library to its metadata readers.
bool TiffMetadataTag(uint32_t tag)
{
    switch (tag) {
    case 700:    // XMP
    case 33723:  // IPTC
    case 34377:  // Photoshop image resources
    case 34665:  // EXIF directory
    case 34853:  // GPS directory
    case 37724:  // Photoshop layers
    case 40965:  // EXIF interoperability directory
        return true;
    default:
        return false;
    }
}

// What a directory says of its picture and how its pixels are stored.
struct TiffShape {
    uint64_t width = 0, height = 0;
    uint64_t tileWidth = 0, tileLength = 0;
    uint64_t bitsPerSample = 1, samplesPerPixel = 1;
    uint64_t rowsPerStrip = UINT32_MAX;
    bool separatePlanes = false;
    // How many strips or tiles the directory locates (0: it names none).
    uint64_t located = 0;

    // Bytes of the picture, and of every tile decoded, as the decoder
    // allocates them; doubles, since a hostile entry can name 2^64.
    double PictureBytes() const { return double(width) * double(height) * PixelBytes(); }
    double TiledBytes() const
    {
        const auto covered = [](uint64_t length, uint64_t tile) {
            return std::ceil(double(length) / double(tile)) * double(tile);
        };
        return covered(width, tileWidth) * covered(height, tileLength) * PixelBytes();
    }
    bool Tiled() const { return tileWidth > 0 && tileLength > 0; }
    bool TooManyPixels() const { return double(width) * double(height) > double(kMaxPicturePixels); }
    // Strips or tiles the picture is cut into; doubles, as above.
    double Pieces() const
    {
        const double planes = separatePlanes ? double(samplesPerPixel) : 1.0;
        if (Tiled())
            return std::ceil(double(width) / double(tileWidth)) * std::ceil(double(height) / double(tileLength)) *
                   planes;
        const double rows = double(std::max<uint64_t>(std::min(rowsPerStrip, height), 1));
        return std::ceil(double(height) / rows) * planes;
    }

private:
    double PixelBytes() const { return double(bitsPerSample) * double(samplesPerPixel) / 8.0; }
};

}  // namespace

TDecoderInput::TDecoderInput(const uint8_t* data, size_t size) : data_(data), size_(size)
{
    if (!data || size < 8)
        return;
    if (data[0] == 0xFF && data[1] == 0xD8)
        FromJpeg();
    else if (std::memcmp(data, kPngSignature, 8) == 0)
        FromPng();
    else if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
        FromTiff();
}

bool TDecoderInput::JpegWholeWithinBounds(const uint8_t* data, size_t size)
{
    int scans = 0;
    return WalkJpegSegments(data, size, [&scans](uint8_t marker, const uint8_t*, size_t) {
               return marker != 0xDA || ++scans <= kMaxJpegScans;
           }) == TJpegWalk::ReachedEnd;
}

void TDecoderInput::FromJpeg()
{
    std::vector<uint8_t> out{0xFF, 0xD8};
    out.reserve(size_);
    // The entropy-coded data of the scan last kept, up to the next marker.
    const uint8_t* scan = nullptr;
    int scans = 0;
    size_t end = 0;
    const TJpegWalk walk = WalkJpegSegments(
        data_, size_,
        [&](uint8_t marker, const uint8_t* payload, size_t size) {
            const uint8_t* segment = payload - 4;
            if (scan) {
                out.insert(out.end(), scan, segment);
                scan = nullptr;
            }
            if (!DecoderNeeds(marker, payload, size))
                return true;
            if (marker == 0xDA && ++scans > kMaxJpegScans)
                return false;
            out.insert(out.end(), segment, payload + size);
            if (marker == 0xDA)
                scan = payload + size;
            return true;
        },
        &end);
    if (walk == TJpegWalk::Stopped) {
        refusal_ = "it is a progressive JPEG of more than " + std::to_string(kMaxJpegScans) +
                   " scans, more than the program reads; no camera or editor writes so many";
        return;
    }
    if (walk == TJpegWalk::ReachedEnd) {
        if (scan)
            out.insert(out.end(), scan, data_ + end);
        out.insert(out.end(), {0xFF, 0xD9});
    } else if (scan) {
        // Cut short inside a scan, the decoder sees it cut as it is. A
        // segment that overruns the bytes after a scan ends what it gets:
        // behind that segment nothing has been walked, so nothing is known
        // to be scan data rather than a metadata segment or a marker the
        // decoder would trip on.
        out.insert(out.end(), scan, data_ + end);
    }
    copy_ = std::move(out);
}

void TDecoderInput::FromPng()
{
    std::vector<uint8_t> out(data_, data_ + 8);
    std::optional<TPngImageEnd> image;
    size_t imageData = 0;  // where the first IDAT chunk kept starts
    // A chunk that overruns the file ends what the decoder gets: it then
    // finds the file cut short, as it is.
    WalkPngChunks(data_, size_, [&](const TPngChunk& chunk) {
        if (chunk.Is("IHDR") && !image && TPngImageEnd::Follows(chunk))
            image.emplace(chunk);
        if (!PngDecoderNeeds(chunk.Type()))
            return true;
        const bool followed = image && chunk.Is("IDAT");
        if (followed && imageData == 0)
            imageData = out.size();
        const size_t used = followed ? image->Feed(chunk.data, chunk.size) : chunk.size;
        if (followed && image->RanOn()) {
            // The stream cut after the rows has no end; the decoder gets
            // the rows in a stream of their own.
            out.resize(imageData);
            const std::vector<uint8_t> rows = image->RowsAlone();
            AppendPngChunk(out, "IDAT", rows.data(), rows.size());
        } else if (used == chunk.size) {
            out.insert(out.end(), chunk.whole, chunk.whole + chunk.WholeSize());
        } else {
            AppendPngChunk(out, "IDAT", chunk.data, used);
        }
        if (!image || !image->Ended())
            return true;
        // Nothing after the picture's image data is of use to it.
        AppendPngChunk(out, "IEND", nullptr, 0);
        return false;
    });
    copy_ = std::move(out);
}

void TDecoderInput::FromTiff()
{
    const TTiffDirectories tiff(data_, size_);
    if (!tiff.Valid())
        return;
    std::vector<uint8_t> out(data_, data_ + size_);
    size_t lastNext = 0;
    bool stripped = true;
    bool first = true;
    const bool ended = tiff.Walk([&](const TTiffDirectories::Directory& directory) {
        if (!directory.whole) {
            stripped = false;
            return false;
        }
        TiffShape shape;
        size_t kept = 0;
        for (size_t i = 0; i < directory.entries; ++i) {
            const TTiffDirectories::Entry entry = tiff.EntryOf(directory, i);
            if (TiffMetadataTag(entry.tag))
                continue;
            uint64_t value = 0;
            if (tiff.FirstValue(entry, value)) {
                switch (entry.tag) {
                case 256: shape.width = value; break;
                case 257: shape.height = value; break;
                case 258: shape.bitsPerSample = value; break;
                case 277: shape.samplesPerPixel = value; break;
                case 278: shape.rowsPerStrip = value; break;
                case 284: shape.separatePlanes = value == 2; break;
                case 322: shape.tileWidth = value; break;
                case 323: shape.tileLength = value; break;
                default: break;
                }
            }
            if (entry.tag == 273 || entry.tag == 324)
                shape.located = entry.count;
            // Entries hold file offsets, never offsets of their own place,
            // so they move down over the ones left out as they are.
            const size_t to = directory.at + tiff.CountBytes() + kept * tiff.EntryBytes();
            if (to != entry.at)
                std::memmove(out.data() + to, out.data() + entry.at, tiff.EntryBytes());
            ++kept;
        }
        lastNext = directory.nextAt;
        if (kept != directory.entries) {
            tiff.Write(out.data(), directory.at, tiff.CountBytes(), kept);
            lastNext = directory.at + tiff.CountBytes() + kept * tiff.EntryBytes();
            tiff.Write(out.data(), lastNext, tiff.OffsetBytes(), directory.next);
        }
        const bool tileBound = shape.Tiled() && shape.TiledBytes() > 4 * shape.PictureBytes() + double(kTileSlackBytes);
        const bool piecesLost = shape.located > 0 && double(shape.located) < shape.Pieces();
        // A picture larger than any may be is refused for that, whatever
        // else is wrong with it: its size is what the user can act on. A
        // later page too large is left to the decoder, which reads it only
        // when asked, unless it is refused for another cause.
        if (shape.TooManyPixels() && (first || tileBound || piecesLost)) {
            refusal_ = TooManyPixelsRefusal(int64_t(std::min<uint64_t>(shape.width, INT64_MAX)),
                                            int64_t(std::min<uint64_t>(shape.height, INT64_MAX)));
            return false;
        }
        first = false;
        // Strips are cut to the picture's height by the decoder; tiles are
        // taken at the size the file names, each in one allocation.
        if (tileBound) {
            refusal_ = "its tiles would need far more memory than the picture itself (tiles of " +
                       std::to_string(shape.tileWidth) + " x " + std::to_string(shape.tileLength) +
                       " pixels for a picture of " + std::to_string(shape.width) + " x " +
                       std::to_string(shape.height) + ")";
            return false;
        }
        // A picture whose directory locates fewer pieces than it is cut
        // into has lost rows; the decoder would take the memory for all of
        // them and then fail on every piece it cannot find.
        if (piecesLost) {
            refusal_ = "it is damaged: its file locates only " + std::to_string(shape.located) +
                       " of the parts its picture is stored in";
            return false;
        }
        return true;
    });
    if (!refusal_.empty())
        return;
    // The decoder follows the chain no further than the directories whose
    // metadata entries are gone.
    if ((!ended || !stripped) && lastNext != 0)
        tiff.Write(out.data(), lastNext, tiff.OffsetBytes(), 0);
    copy_ = std::move(out);
}
