/*
 * Words refusing an oversized picture, the limit given in whole millions: 100'000'000 reads as
 * "100".
 */
#include "platform/picture/PictureLimits.h"

std::string TooManyPixelsRefusal(int64_t width, int64_t height)
{
    return "its picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than the " +
           std::to_string(kMaxPicturePixels / 1000000) + " million pixels a picture may have";
}
