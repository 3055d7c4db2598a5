#pragma once
// Pictures as cairo surfaces ready for a PDF surface: opaque pictures carry
// their JPEG encoding (cairo then stores the JPEG bytes as they are),
// pictures with transparency carry none and are stored losslessly.
#include <cairo.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <QImage>
#include <QSize>

#include "platform/gdiplus/DecodedPicture.h"

// JPEG bytes of an image at quality 0..100 (alpha is dropped); empty on
// failure.
std::string EncodeJpeg(const QImage& image, int quality);

// A new surface for the image (nullptr for a null image). jpegQuality < 0
// stores the image losslessly; otherwise opaque images get JPEG data at that
// quality and images with transparency stay lossless unless forceJpeg, which
// flattens them onto white first.
cairo_surface_t* CreatePdfImageSurface(const QImage& image, int jpegQuality, bool forceJpeg = false);

// A surface carrying a JPEG's own bytes as its JPEG data, made of a
// decoder's answer to a keptJpegQuality request about a picture of `stored`
// size read from a file of fileBytes bytes; nullptr unless the answer holds
// the bytes and the picture's pixels at an eighth of its size, as a decoder
// of ours sends them. The PDF draws the JPEG data into the place the
// surface is painted at, whatever the surface's own size, and uses its
// pixels only for drawing it cannot express itself.
cairo_surface_t* SurfaceKeepingJpeg(TDecodedPicture&& answer, QSize stored, int64_t fileBytes);

// Pictures loaded from files for the pages of one document, by path and
// quality. A picture drawn on several pages of one document is decoded and
// stored in it once: its surface carries an identity made from its file.
class PdfImageCache {
public:
    // keptBytes: how much of the pictures of pages already shown is kept
    // for the pages to come.
    explicit PdfImageCache(int64_t keptBytes = kKeptBytes) : keptBytes_(keptBytes) {}
    PdfImageCache(const PdfImageCache&) = delete;
    PdfImageCache& operator=(const PdfImageCache&) = delete;
    ~PdfImageCache();
    // Borrowed surface (good until the next PageShown or Clear), or nullptr
    // when the file is missing, not a regular file, larger than
    // kMaxFileBytes, or a picture the picture intake refuses (see
    // ReceivedPictureForReader): such a picture is left out of the page,
    // and is not read again for the pages to come.
    // A JPEG already as coarse as jpegQuality asks is stored with its own
    // bytes (and its surface is smaller than the picture: paint it scaled
    // to the place it fills); others are encoded at jpegQuality.
    // A picture larger than DrawnSize allows is decoded that much smaller;
    // *naturalSize, when given, receives its size in the file all the same,
    // which is what the page lays out. *refusal, when given, receives why a
    // picture file is left out (the end of a sentence: "it is ..."), empty
    // when it is drawn.
    cairo_surface_t* Get(const std::string& path, int jpegQuality, QSize* naturalSize = nullptr,
                         std::string* refusal = nullptr);
    // The page drawn last is in the document's stream: of the pictures
    // decoded so far, those drawn on more than one page and those of the
    // page just shown are kept up to keptBytes, for a picture on every page
    // (a template's) to be decoded only once; the rest are let go, so that
    // a document of many large pictures, each on a page of its own, holds
    // no more of them than the pages drawing them need.
    void PageShown();
    // Lets go of every picture; the next Get decodes afresh.
    void Clear();

    // The size a picture of the given size is drawn from: the same, or
    // smaller in the same proportions when it has more than kMaxDrawnPixels
    // (no page shows more, and Qt's reader would refuse the largest ones) or
    // a side longer than kMaxDrawnSide (cairo makes no larger image).
    static QSize DrawnSize(QSize stored);
    // Surfaces the caches have made that are not yet destroyed, by cairo
    // as well as by the caches.
    static int LiveSurfaces();
    // Picture files the caches have read and given to the intake.
    static int Decodes();

    static constexpr qint64 kMaxDrawnPixels = 16'000'000;
    static constexpr int kMaxDrawnSide = 32767;
    // A JPEG file larger than this is encoded again rather than kept whole.
    static constexpr qint64 kMaxKeptJpegBytes = 256LL << 20;
    static constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
    // Two of the largest pictures drawn, or a great many of a template's:
    // a bound on what is kept, which holds only pictures a later page may
    // draw.
    static constexpr int64_t kKeptBytes = int64_t{128} << 20;

private:
    struct Entry {
        cairo_surface_t* surface = nullptr;
        QSize natural;
        // Memory the surface holds (pixels and JPEG data).
        int64_t bytes = 0;
        // The page it was used on last, and on how many pages so far.
        int64_t page = 0;
        int pages = 0;
        // Why there is no surface, in the words of whatever refused it.
        std::string refusal;
    };
    static Entry Load(const std::string& path, int jpegQuality);

    std::mutex mutex_;
    const int64_t keptBytes_;
    int64_t page_ = 0;
    std::map<std::pair<std::string, int>, Entry> surfaces_;
};
