#include "platform/pdf/PdfImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <csetjmp>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "platform/gdiplus/DecodedPicture.h"
#include "platform/gdiplus/JpegError.h"
#include "platform/gdiplus/PlainJpeg.h"
#include "platform/gdiplus/ReceivedPicture.h"
#include "platform/picture/PictureLimits.h"
#include "platform/rtl/RegularFile.h"

namespace {

void FreeBytes(void* data) { delete static_cast<std::string*>(data); }

void SetUniqueId(cairo_surface_t* surface, const std::string& text)
{
    auto* id = new std::string(text);
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID,
            reinterpret_cast<const unsigned char*>(id->data()), id->size(), FreeBytes, id)
        != CAIRO_STATUS_SUCCESS)
        delete id;
}

std::atomic<int> liveSurfaces{0};
const cairo_user_data_key_t kLiveKey{};

void SurfaceGone(void*) { --liveSurfaces; }

// What tells a picture file apart within one document, whichever surface
// holds it at the time: taken from the file open as fd, which is what was
// read, not from whatever the path names by now.
std::string FileIdentity(int fd, const std::string& path, int jpegQuality)
{
    std::string id = "velmora-file-" + std::to_string(jpegQuality) + "-";
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0)
        id += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":"
            + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "-";
    return id + path;
}

bool HasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] >> 24) != 0xFF)
                return true;
    }
    return false;
}

cairo_surface_t* SurfaceFromImage(const QImage& source, cairo_format_t format)
{
    const QImage image = source.convertToFormat(
        format == CAIRO_FORMAT_ARGB32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    cairo_surface_t* surface = cairo_image_surface_create(format, image.width(), image.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(data + size_t(y) * stride, image.constScanLine(y), size_t(image.width()) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The whole of a regular file of at most limit bytes, with the identity of
// what was read; false for anything else.
bool ReadPictureFile(const std::string& path, int64_t limit, int jpegQuality, QByteArray* bytes, std::string* identity)
{
    int64_t size = 0;
    const int fd = OpenRegularFile(path, limit, size);
    if (fd < 0)
        return false;
    *identity = FileIdentity(fd, path, jpegQuality);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *bytes = file.read(size);
    return bytes->size() == size;
}

int64_t SurfaceBytes(cairo_surface_t* surface)
{
    const unsigned char* jpeg = nullptr;
    unsigned long jpegBytes = 0;
    cairo_surface_get_mime_data(surface, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegBytes);
    return int64_t(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface)
        + int64_t(jpegBytes);
}

std::atomic<int> decodes{0};

constexpr int kLargestReadMb = int((kMaxPicturePixels * 4 + (int64_t{1} << 20) - 1) >> 20) + 1;

// Why a picture whose header passed came back without pixels.
std::string LeftOutRefusal(const TDecodedPicture& answer, QSize stored)
{
    if (!answer.refusal.empty())
        return answer.refusal;
    if (answer.overAllocationLimit && stored.isValid())
        return "its picture of " + std::to_string(stored.width()) + " x " + std::to_string(stored.height()) +
               " pixels is larger than the " + std::to_string(QImageReader::allocationLimit()) +
               " MB the PDF's picture reader takes";
    return kDamagedPictureRefusal;
}

void FreeKept(void* data) { delete static_cast<QByteArray*>(data); }

} // namespace

cairo_surface_t* SurfaceKeepingJpeg(TDecodedPicture&& answer, QSize stored, int64_t fileBytes)
{
    // Read as anything from outside is: a decoder may be broken or taken
    // over, and these pixels and bytes go into the document unread.
    const QImage& pixels = answer.image;
    QByteArray& kept = answer.kept;
    // The intake only takes segments out of a JPEG, so its bytes are no
    // more than the file's.
    if (!answer.refusal.empty() || answer.format != "jpeg" || !stored.isValid() || stored.isEmpty()
        || answer.size != stored || pixels.format() != QImage::Format_RGB32
        || pixels.size() != QSize(EighthSide(stored.width()), EighthSide(stored.height())) || kept.isEmpty()
        || kept.size() > fileBytes)
        return nullptr;
    cairo_surface_t* surface = SurfaceFromImage(pixels, CAIRO_FORMAT_RGB24);
    if (!surface)
        return nullptr;
    auto* bytes = new QByteArray(std::move(kept));
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->constData()),
            size_t(bytes->size()), FreeKept, bytes)
        != CAIRO_STATUS_SUCCESS) {
        delete bytes;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

std::string EncodeJpeg(const QImage& source, int quality)
{
    if (source.isNull())
        return {};
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

cairo_surface_t* CreatePdfImageSurface(const QImage& source, int jpegQuality, bool forceJpeg)
{
    if (source.isNull())
        return nullptr;
    QImage image = source;
    const bool transparent = HasTransparency(image);
    if (jpegQuality < 0 || (transparent && !forceJpeg))
        return SurfaceFromImage(image, transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    if (transparent) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
            auto* dst = reinterpret_cast<uint32_t*>(flat.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const uint32_t a = src[x] >> 24;
                auto mix = [&](int shift) {
                    const uint32_t c = (src[x] >> shift) & 0xFF;
                    return ((c * a + 255 * (255 - a)) / 255) << shift;
                };
                dst[x] = 0xFF000000u | mix(16) | mix(8) | mix(0);
            }
        }
        image = flat;
    }
    // The pixels the viewer sees are the decoded JPEG, so keep the surface's
    // own pixels equal to them for any fallback rendering.
    auto* jpeg = new std::string(EncodeJpeg(image, jpegQuality));
    if (jpeg->empty()) {
        delete jpeg;
        return SurfaceFromImage(image, CAIRO_FORMAT_RGB24);
    }
    QImage decoded;
    decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg->data()), static_cast<int>(jpeg->size()), "JPEG");
    cairo_surface_t* surface = SurfaceFromImage(decoded.isNull() ? image : decoded, CAIRO_FORMAT_RGB24);
    if (!surface) {
        delete jpeg;
        return nullptr;
    }
    cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->data()),
        jpeg->size(), FreeBytes, jpeg);
    // Lets cairo store a picture drawn on several pages only once.
    static std::atomic<unsigned long> nextId{1};
    SetUniqueId(surface, "velmora-img-" + std::to_string(nextId++));
    return surface;
}

PdfImageCache::~PdfImageCache() { Clear(); }

void PdfImageCache::Clear()
{
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : surfaces_)
        if (entry.surface)
            cairo_surface_destroy(entry.surface);
    surfaces_.clear();
}

void PdfImageCache::PageShown()
{
    std::lock_guard lock(mutex_);
    // Only what a later page may draw again is kept: a picture drawn on
    // more than one page so far (a template's), and for one page more the
    // pictures of the page just shown, which the next may draw too. An
    // artwork's picture, drawn on its own page only, goes one page after.
    int64_t held = 0;
    std::vector<decltype(surfaces_)::iterator> kept;
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        Entry& entry = it->second;
        if (!entry.surface) {
            // Pictures that could not be used stay known as such: they hold
            // nothing, and are not read again.
            ++it;
        } else if (entry.pages > 1 || entry.page == page_) {
            held += entry.bytes;
            kept.push_back(it++);
        } else {
            cairo_surface_destroy(entry.surface);
            it = surfaces_.erase(it);
        }
    }
    ++page_;
    // Past the bound, the pictures of one page go first, then those used
    // longest ago.
    std::sort(kept.begin(), kept.end(), [](auto a, auto b) {
        return std::make_pair(a->second.pages > 1, a->second.page) < std::make_pair(b->second.pages > 1, b->second.page);
    });
    for (auto it : kept) {
        if (held <= keptBytes_)
            break;
        held -= it->second.bytes;
        cairo_surface_destroy(it->second.surface);
        surfaces_.erase(it);
    }
}

QSize PdfImageCache::DrawnSize(QSize stored)
{
    if (stored.isEmpty())
        return stored;
    const double w = stored.width(), h = stored.height();
    double scale = 1.0;
    if (w * h > double(kMaxDrawnPixels))
        scale = std::sqrt(double(kMaxDrawnPixels) / (w * h));
    scale = std::min({scale, kMaxDrawnSide / w, kMaxDrawnSide / h});
    if (scale >= 1.0)
        return stored;
    return QSize(std::clamp(int(w * scale), 1, kMaxDrawnSide), std::clamp(int(h * scale), 1, kMaxDrawnSide));
}

int PdfImageCache::LiveSurfaces() { return liveSurfaces.load(); }

int PdfImageCache::Decodes() { return decodes.load(); }

cairo_surface_t* PdfImageCache::Get(const std::string& path, int jpegQuality, QSize* naturalSize,
                                    std::string* refusal)
{
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(path, jpegQuality);
    auto it = surfaces_.find(key);
    if (it == surfaces_.end())
        it = surfaces_.emplace(key, Load(path, jpegQuality)).first;
    if (it->second.pages == 0 || it->second.page != page_)
        ++it->second.pages;
    it->second.page = page_;
    if (naturalSize)
        *naturalSize = it->second.natural;
    if (refusal)
        *refusal = it->second.refusal;
    return it->second.surface;
}

PdfImageCache::Entry PdfImageCache::Load(const std::string& path, int jpegQuality)
{
    Entry entry;
    // Pages name their pictures, and a page may come from a received
    // template: only a regular file of bounded size is read, without
    // waiting on a FIFO, and only what the picture intake lets through
    // reaches a decoder.
    QByteArray file;
    std::string identity;
    if (!ReadPictureFile(path, kMaxFileBytes, jpegQuality, &file, &identity)) {
        entry.refusal = errno == EFBIG ? "it is larger than the " + std::to_string(kMaxFileBytes >> 20) +
                                             " MiB a picture file of a PDF may be"
                                       : "it could not be read";
        return entry;
    }
    ++decodes;
    // The picture is read in the decoder process; first its header, and
    // for a JPEG that needs no change, whether it goes into the document as
    // it is (without the metadata the intake takes out), which saves
    // decoding it twice and encoding it again.
    TPictureRequest header;
    header.read = false;
    if (jpegQuality >= 0 && file.size() <= kMaxKeptJpegBytes)
        header.keptJpegQuality = std::clamp(jpegQuality, 1, 100);
    TDecodedPicture stored = ReadReceivedPicture(file, header);
    if (!stored.refusal.empty()) {
        entry.refusal = stored.refusal;
        return entry;
    }
    // The intake takes the orientation tag out with the rest of the
    // metadata, and a PDF viewer would not apply it anyway.
    const QImageIOHandler::Transformations turn = stored.transformation;
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize storedSize = stored.size;
    if (!stored.kept.isEmpty() && turn == QImageIOHandler::TransformationNone && storedSize.isValid()
        && DrawnSize(storedSize) == storedSize) {
        entry.surface = SurfaceKeepingJpeg(std::move(stored), storedSize, file.size());
        if (entry.surface)
            entry.natural = storedSize;
    }
    if (!entry.surface) {
        TPictureRequest read;
        if (storedSize.isValid() && DrawnSize(storedSize) != storedSize) {
            read.scaled = DrawnSize(storedSize);
            // A reader other than the JPEG one decodes the whole picture
            // before it makes it smaller: as large as the intake takes, a
            // plain background of a few kilobytes, at four bytes a pixel.
            read.allocationLimitMb = kLargestReadMb;
        }
        TDecodedPicture decoded = ReadReceivedPicture(file, read);
        QImage image = std::move(decoded.image);
        file = QByteArray();
        if (image.isNull())
            entry.refusal = LeftOutRefusal(decoded, storedSize);
        // A reader that could not tell the size beforehand.
        if (!image.isNull() && DrawnSize(image.size()) != image.size())
            image = image.scaled(DrawnSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!image.isNull()) {
            image = Transformed(std::move(image), turn);
            entry.surface = CreatePdfImageSurface(image, jpegQuality);
            entry.natural = !storedSize.isValid() ? image.size() : quarter ? storedSize.transposed() : storedSize;
            if (!entry.surface)
                entry.refusal = "its picture of " + std::to_string(image.width()) + " x " +
                                std::to_string(image.height()) + " pixels could not be made ready for the PDF";
        }
    }
    if (entry.surface) {
        ++liveSurfaces;
        cairo_surface_set_user_data(entry.surface, &kLiveKey, &liveSurfaces, SurfaceGone);
        SetUniqueId(entry.surface, identity);
        entry.bytes = SurfaceBytes(entry.surface);
    }
    return entry;
}
