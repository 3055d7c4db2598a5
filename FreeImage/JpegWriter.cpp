#include "FreeImage/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "FreeImage/MappedBitmap.h"

namespace {

// Rows read at a time: a window that stays in the cache, about 200 KB for
// a 4000-pixel-wide picture.
constexpr unsigned kWindowRows = 16;
constexpr size_t kOutputBytes = 64 * 1024;

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

struct Destination {
    jpeg_destination_mgr mgr;
    const JpegSink* sink;
    std::vector<JOCTET>* buffer;
};

void InitDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    dest->mgr.next_output_byte = dest->buffer->data();
    dest->mgr.free_in_buffer = dest->buffer->size();
}

boolean EmptyOutput(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    if (!(*dest->sink)(dest->buffer->data(), dest->buffer->size()))
        ERREXIT(info, JERR_FILE_WRITE);
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<Destination*>(info->dest);
    const size_t used = dest->buffer->size() - dest->mgr.free_in_buffer;
    if (used > 0 && !(*dest->sink)(dest->buffer->data(), used))
        ERREXIT(info, JERR_FILE_WRITE);
}

// What the library would write besides the pixels.
bool CarriesMarkers(FIBITMAP* dib)
{
    for (int model = FIMD_COMMENTS; model <= FIMD_CUSTOM; ++model)
        if (FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), dib) > 0)
            return true;
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(dib);
    return (profile && profile->data && profile->size > 0) || FreeImage_GetThumbnail(dib) != nullptr;
}

// Everything here that holds memory is made before the jump target, so
// that a jump back leaves nothing behind.
bool Encode(FIBITMAP* dib, bool colour, int quality, const JpegSink& sink, std::vector<uint8_t>& window,
            std::vector<uint8_t>& row, std::vector<JOCTET>& output)
{
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const size_t pitch = FreeImage_GetPitch(dib);
    jpeg_compress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnError;
    error.mgr.output_message = Quiet;
    Destination destination{};
    destination.sink = &sink;
    destination.buffer = &output;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.mgr.init_destination = InitDestination;
    destination.mgr.empty_output_buffer = EmptyOutput;
    destination.mgr.term_destination = TermDestination;
    info.dest = &destination.mgr;
    info.image_width = width;
    info.image_height = height;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    info.input_components = colour ? 3 : 1;
    jpeg_set_defaults(&info);
    // As the library sets them: dots per inch from the bitmap's dots per metre.
    info.X_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterX(dib));
    info.Y_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterY(dib));
    info.density_unit = 1;
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The top row is the bitmap's last: each window is read bottom row
    // first, as the rows lie, and written top row first.
    while (info.next_scanline < height) {
        const unsigned top = height - 1 - info.next_scanline;
        const unsigned count = std::min(kWindowRows, top + 1);
        const unsigned first = top + 1 - count;
        ReadRows(dib, first, count, window.data());
        for (unsigned i = count; i-- > 0;) {
            const uint8_t* from = window.data() + size_t(i) * pitch;
            JSAMPROW line = const_cast<JSAMPROW>(from);
            if (colour) {
                // Blue-green-red in the bitmap, red-green-blue in the file.
                uint8_t* to = row.data();
                for (unsigned x = 0; x < width; ++x, from += 3, to += 3) {
                    to[0] = from[FI_RGBA_RED];
                    to[1] = from[FI_RGBA_GREEN];
                    to[2] = from[FI_RGBA_BLUE];
                }
                line = row.data();
            }
            jpeg_write_scanlines(&info, &line, 1);
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<bool> WriteJpegOfDecodedRows(FIBITMAP* dib, int flags, const JpegSink& sink)
{
    if (!dib || !FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP || (flags & ~0x7F) != 0 ||
        flags > 100 || !RowsWrittenElsewhere(dib))
        return std::nullopt;
    const unsigned bpp = FreeImage_GetBPP(dib);
    const bool colour = bpp == 24;
    if (!colour && !(bpp == 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK))
        return std::nullopt;
    if (CarriesMarkers(dib) || FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0)
        return std::nullopt;
    // The library's quality: 75 unless the flags name one.
    const int quality = flags == 0 ? 75 : flags;
    std::vector<uint8_t> window(size_t(FreeImage_GetPitch(dib)) * kWindowRows);
    std::vector<uint8_t> row(size_t(FreeImage_GetWidth(dib)) * 3);
    std::vector<JOCTET> output(kOutputBytes);
    return Encode(dib, colour, quality, sink, window, row, output);
}
