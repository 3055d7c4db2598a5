#include "FreeImage/JpegRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "FreeImage/MappedBitmap.h"

namespace {

static_assert(FI_RGBA_RED == 2 && FI_RGBA_BLUE == 0, "the rows are written in the library's blue-first order");

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    bool incomplete = false;
};

[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// Warnings are counted, never printed; only the two that say rows were
// never in the file matter here (the picture library's loader reports the
// same two as a cut-short picture).
void Warn(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER)
        err->incomplete = true;
    ++err->pub.num_warnings;
}

void Quiet(j_common_ptr) {}

// The smallest eighth whose longer side is still at least minSide.
void ChooseScale(jpeg_decompress_struct& info, int minSide)
{
    info.scale_num = 8;
    info.scale_denom = 8;
    if (minSide <= 0)
        return;
    for (unsigned num = 1; num < 8; ++num) {
        info.scale_num = num;
        jpeg_calc_output_dimensions(&info);
        if (info.output_width >= JDIMENSION(minSide) || info.output_height >= JDIMENSION(minSide))
            return;
    }
    info.scale_num = 8;
}

// The resolution the picture library gives a JPEG: the JFIF density in
// dots per inch or per centimetre; otherwise its default of 72 dpi stays.
void TakeResolution(const jpeg_decompress_struct& info, FIBITMAP* dib)
{
    if (!info.saw_JFIF_marker)
        return;
    if (info.density_unit == 1) {
        FreeImage_SetDotsPerMeterX(dib, unsigned(info.X_density / 0.0254 + 0.5));
        FreeImage_SetDotsPerMeterY(dib, unsigned(info.Y_density / 0.0254 + 0.5));
    } else if (info.density_unit == 2) {
        FreeImage_SetDotsPerMeterX(dib, unsigned(info.X_density * 100));
        FreeImage_SetDotsPerMeterY(dib, unsigned(info.Y_density * 100));
    }
}

// Everything the escape from the decoder may leave behind is in here, so
// that the function holding setjmp has no object with a destructor.
struct Decoding {
    jpeg_decompress_struct info{};
    ErrorManager err;
    FIBITMAP* dib = nullptr;
};

TJpegRows::Outcome Run(Decoding& d, const uint8_t* data, size_t size, int minSide, const TJpegAllowed& allowed)
{
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.err.escape))
        return TJpegRows::Outcome::Failed;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return TJpegRows::Outcome::Failed;
    int bpp;
    if (info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        info.out_color_space = JCS_EXT_BGR;
        bpp = 24;
    } else if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        bpp = 8;
    } else {
        return TJpegRows::Outcome::NotHandled;
    }
    if (!allowed(info.image_width, info.image_height, bpp))
        return TJpegRows::Outcome::Refused;
    // The picture library's default settings, so a picture looks as it did.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    ChooseScale(info, minSide);
    jpeg_start_decompress(&info);
    const unsigned width = info.output_width;
    const unsigned height = info.output_height;
    d.dib = AllocateDecoded(int(width), int(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!d.dib)
        return TJpegRows::Outcome::Failed;
    if (bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(d.dib);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    TakeResolution(info, d.dib);
    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (info.output_scanline < height) {
        const unsigned first = info.output_scanline;
        const unsigned count = std::min<unsigned>(kRowsAtOnce, height - first);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = FreeImage_GetScanLine(d.dib, int(height - 1 - (first + i)));
        if (jpeg_read_scanlines(&info, rows, count) == 0)
            return TJpegRows::Outcome::Failed;
    }
    // Reads on to the end marker: a file without one was cut short.
    jpeg_finish_decompress(&info);
    return d.err.incomplete ? TJpegRows::Outcome::Incomplete : TJpegRows::Outcome::Decoded;
}

}  // namespace

TJpegRows DecodeJpegRows(const uint8_t* data, size_t size, int minSide, const TJpegAllowed& allowed)
{
    TJpegRows result;
    if (!data || size < 4)
        return result;
    Decoding d;
    d.info.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = Fail;
    d.err.pub.emit_message = Warn;
    d.err.pub.output_message = Quiet;
    result.outcome = Run(d, data, size, minSide, allowed);
    jpeg_destroy_decompress(&d.info);
    if (result.outcome == TJpegRows::Outcome::Decoded)
        result.bitmap = d.dib;
    else if (d.dib)
        UnloadBitmap(d.dib);
    return result;
}
