#include "platform/gdiplus/PlainJpeg.h"

#include "platform/gdiplus/JpegError.h"

namespace {

void IgnoreMessage(j_common_ptr) {}

// Whether every quantisation table of the JPEG is at least as coarse as the
// ones libjpeg makes at quality: encoding it again at that quality would
// lose more and save nothing.
bool NoFinerThanQuality(const jpeg_decompress_struct& file, int quality)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    bool coarse = true;
    for (int c = 0; c < file.num_components && coarse; ++c) {
        const int number = file.comp_info[c].quant_tbl_no;
        const JQUANT_TBL* own = number >= 0 && number < NUM_QUANT_TBLS ? file.quant_tbl_ptrs[number] : nullptr;
        const JQUANT_TBL* made = info.quant_tbl_ptrs[c == 0 ? 0 : 1];
        if (!own || !made)
            coarse = false;
        for (int k = 0; k < DCTSIZE2 && coarse; ++k)
            coarse = own->quantval[k] >= made->quantval[k];
    }
    jpeg_destroy_compress(&info);
    return coarse;
}

}  // namespace

// The PDF draws the JPEG data into the place the surface is painted at,
// whatever the surface's own size, and uses its pixels only for drawing it
// cannot express itself: an eighth each way serves that, where a full-size
// copy would cost a whole decode.
QImage PlainJpegEighth(const QByteArray& jpeg, int quality)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    error.mgr.output_message = IgnoreMessage;
    // Outlives a jump out of the decode, which leaves it null.
    QImage pixels;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    const bool plain = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.data_precision == 8 && !info.arith_code &&
                       !info.progressive_mode &&
                       ((info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr) ||
                        (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE));
    if (!plain || !NoFinerThanQuality(info, quality)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    // Format_RGB32's bytes as they lie in memory.
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    pixels = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (pixels.isNull()) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // A warning means data missing or damaged, which a viewer may show
    // otherwise than these pixels.
    const bool warned = info.err->num_warnings > 0;
    jpeg_destroy_decompress(&info);
    if (warned)
        return QImage();
    return pixels;
}
