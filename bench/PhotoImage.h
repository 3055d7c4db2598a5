#pragma once
// A photograph-like picture: smooth gradients with fine grain, so that an
// encoder does real work. Each seed gives another picture.
#include <QImage>

inline QImage PhotoImage(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    unsigned noise = 2166136261u ^ static_cast<unsigned>(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28);
            row[x] = qRgb((x * 255 / width + grain + seed * 7) & 255, (y * 255 / height + grain) & 255,
                          ((x + y) * 255 / (width + height) + grain * 2) & 255);
        }
    }
    return image;
}
