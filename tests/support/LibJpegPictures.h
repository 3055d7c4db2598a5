/*
 * Builds JPEG bytes in memory with the JPEG library's compressor, following a JpegShape for size,
 * colour space, progression, restart interval and JFIF density, over samples made from x, y and
 * the channel.
 */
#pragma once
// JPEGs made by the JPEG library itself, with the settings the Qt writer
// does not offer: restart intervals, grey and CMYK, no JFIF segment.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// components must match space: 3 for JCS_RGB, 1 for grey, 4 for CMYK.
struct JpegShape {
    int width = 67;
    int height = 45;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    int restartRows = 0;
    bool jfif = true;
    int densityUnit = 1;
    int density = 300;
};

// A picture with detail in every channel, compressed by the JPEG library.
inline std::vector<uint8_t> CompressJpeg(const JpegShape& shape)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(shape.width);
    info.image_height = JDIMENSION(shape.height);
    info.input_components = shape.components;
    info.in_color_space = shape.space;
    // jpeg_set_defaults reads in_color_space and resets every setting, so the space must be set
    // before it and the shape's own settings after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.write_JFIF_header = shape.jfif ? TRUE : FALSE;
    info.density_unit = UINT8(shape.densityUnit);
    info.X_density = info.Y_density = UINT16(shape.density);
    info.restart_in_rows = shape.restartRows;
    if (shape.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(shape.width) * size_t(shape.components));
    while (info.next_scanline < info.image_height) {
        const unsigned y = info.next_scanline;
        for (int x = 0; x < shape.width; ++x)
            for (int c = 0; c < shape.components; ++c)
                row[size_t(x * shape.components + c)] = JSAMPLE((x * (3 + c * 5) + y * (7 - c) + ((x ^ y) & 15) * 9) & 255);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the output with malloc, so it is copied out and then freed.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

