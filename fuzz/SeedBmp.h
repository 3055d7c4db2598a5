#pragma once
// A small 24-bit BMP with a pattern of its own per seed: the pictures the
// fuzz harnesses and their seeds put into portfolios.
#include <cstdint>
#include <string>

inline void PutLittleEndian(std::string& out, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

inline std::string SeedBmp(int w, int h, int seed)
{
    const int stride = (w * 3 + 3) & ~3;
    std::string pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x)
            pixels += char((x * 37 + y * 11 + seed) & 0xFF);
        pixels.append(size_t(stride - w * 3), '\0');
    }
    std::string bmp = "BM";
    PutLittleEndian(bmp, uint32_t(54 + pixels.size()), 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 54, 4);
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, uint32_t(w), 4);
    PutLittleEndian(bmp, uint32_t(h), 4);
    PutLittleEndian(bmp, 1, 2);
    PutLittleEndian(bmp, 24, 2);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, uint32_t(pixels.size()), 4);
    PutLittleEndian(bmp, 2835, 4);
    PutLittleEndian(bmp, 2835, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 0, 4);
    return bmp + pixels;
}
