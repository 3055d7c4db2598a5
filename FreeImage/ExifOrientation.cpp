/*
 * Turns a loaded image upright, then makes its EXIF orientation say 1. TurnUpright takes the EXIF
 * orientation, or the file's own when EXIF names 1. It applies that through flips done in place
 * and quarter turns that replace the bitmap with a turned copy. MarkUpright then rewrites both the
 * parsed Orientation tag and the raw EXIF block.
 */
#include "FreeImage/ExifOrientation.h"

#include <cstring>
#include <vector>

#include "FreeImage/MappedBitmap.h"

namespace {

// Replaces `dib` by `turned` when there is one; the caller keeps `dib` otherwise.
bool Take(FIBITMAP*& dib, FIBITMAP* turned)
{
    // On failure the caller keeps dib unchanged; on success the old image is unloaded.
    if (!turned)
        return false;
    UnloadBitmap(dib);
    dib = turned;
    return true;
}

// Turning by a quarter works on 1, 8, 24 and 32 bits per pixel only.
bool RotateQuarter(FIBITMAP*& dib, double degreesCounterClockwise)
{
    // When the library returns null for this depth, the image is widened to 32 bits if
    // transparent, else 24, and that copy is turned.
    if (FIBITMAP* turned = FreeImage_Rotate(dib, degreesCounterClockwise, nullptr))
        return Take(dib, turned);
    FIBITMAP* wide = FreeImage_IsTransparent(dib) ? FreeImage_ConvertTo32Bits(dib) : FreeImage_ConvertTo24Bits(dib);
    if (!wide)
        return false;
    FIBITMAP* turned = FreeImage_Rotate(wide, degreesCounterClockwise, nullptr);
    // Copies dib's metadata onto the turned copy, so the EXIF tags MarkUpright rewrites stay with
    // the image that is kept.
    if (turned)
        FreeImage_CloneMetadata(turned, dib);
    UnloadBitmap(wide);
    return Take(dib, turned);
}

bool Apply(FIBITMAP*& dib, int orientation)
{
    // EXIF numbering: 2 mirrors, 3 is a half turn, 4 flips vertically, 6 and 8 are quarter turns,
    // and 5 and 7 are a quarter turn followed by a flip.
    switch (orientation) {
    case 2: return FreeImage_FlipHorizontal(dib) != FALSE;
    case 3: return RotateQuarter(dib, 180.0);
    case 4: return FreeImage_FlipVertical(dib) != FALSE;
    // If the rotation fails, the flip is skipped and false is returned.
    case 5: return RotateQuarter(dib, -90.0) && FreeImage_FlipHorizontal(dib);  // transpose
    case 6: return RotateQuarter(dib, -90.0);
    case 7: return RotateQuarter(dib, -90.0) && FreeImage_FlipVertical(dib);  // transverse
    case 8: return RotateQuarter(dib, 90.0);
    // 1 and any other value leave the image as it is.
    default: return true;
    }
}

void MarkUpright(FIBITMAP* dib)
{
    FITAG* tag = nullptr;
    // Only a SHORT tag with a value is rewritten: a clone set to one value of 1, two bytes long,
    // replaces it under the same key, and the clone is deleted either way.
    if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) && tag &&
        FreeImage_GetTagType(tag) == FIDT_SHORT && FreeImage_GetTagCount(tag) >= 1) {
        FITAG* upright = FreeImage_CloneTag(tag);
        const WORD one = 1;
        if (upright && FreeImage_SetTagCount(upright, 1) && FreeImage_SetTagLength(upright, sizeof one) &&
            FreeImage_SetTagValue(upright, &one))
            FreeImage_SetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", upright);
        if (upright)
            FreeImage_DeleteTag(upright);
    }
    tag = nullptr;
    // Only the first raw EXIF tag is used, so the search is closed at once.
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_EXIF_RAW, dib, &tag);
    if (!search)
        return;
    FreeImage_FindCloseMetadata(search);
    const auto* value = static_cast<const BYTE*>(FreeImage_GetTagValue(tag));
    const DWORD length = FreeImage_GetTagLength(tag);
    if (!value || length == 0)
        return;
    // ClearRawExifOrientation works on a writable copy of the library-held block; when it returns
    // false, the metadata is left as it is.
    std::vector<BYTE> block(value, value + length);
    if (!ClearRawExifOrientation(block.data(), block.size()))
        return;
    FITAG* upright = FreeImage_CloneTag(tag);
    if (!upright)
        return;
    if (FreeImage_SetTagValue(upright, block.data()))
        FreeImage_SetMetadata(FIMD_EXIF_RAW, dib, FreeImage_GetTagKey(upright), upright);
    FreeImage_DeleteTag(upright);
}

}  // namespace

int ExifOrientation(FIBITMAP* dib)
{
    FITAG* tag = nullptr;
    if (!dib || !FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) || !tag ||
        FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1)
        return 1;
    // Example: a tag of 6 returns 6; 0 or 9 gives 1.
    const WORD value = *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
    return value >= 1 && value <= 8 ? value : 1;
}

FIBITMAP* TurnUpright(FIBITMAP* dib, int fileOrientation)
{
    if (!dib)
        return nullptr;
    const int exif = ExifOrientation(dib);
    // EXIF wins; the file's orientation is used only when EXIF names 1 or nothing, so EXIF 1 with
    // fileOrientation 8 turns 90 degrees counter-clockwise.
    const int orientation = exif != 1 ? exif : fileOrientation;
    // The result is ignored: dib may now be a turned copy, and it is marked upright either way.
    Apply(dib, orientation);
    MarkUpright(dib);
    return dib;
}
