#pragma once
// A JPEG a PDF can carry as it is: what the decoder process answers when a
// document asks to keep a picture's own JPEG bytes rather than encode it
// again.
#include <QByteArray>
#include <QImage>

// The JPEG's pixels at an eighth of its size each way (rounded up, as the
// JPEG library scales), Format_RGB32; null unless the JPEG is a baseline
// 8-bit YCbCr or grey one (what every viewer shows alike), no finer than
// quality (1-100) asks, and decodes without a fault or a warning.
QImage PlainJpegEighth(const QByteArray& jpeg, int quality);

// The side of such pixels for a side of the stored picture.
constexpr int EighthSide(int side) { return side / 8 + (side % 8 != 0); }
