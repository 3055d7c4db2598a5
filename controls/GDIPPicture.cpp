/*
 * Keeps a picture as its encoded bytes in data_, with flags for whether the bytes are empty
 * (empty_), encoded here from a QImage (writtenHere_) and the program's own (programsOwn_). Every
 * loader copies bytes into data_ through a local stream that is then swapped in, sets the flags,
 * reads the width and height from the header where it can, and calls Changed. Drawing and texture
 * fills go through WithImage, which wraps a fresh copy of the bytes in a TGPImage for the duration
 * of one callback. The program's own bytes are decoded in this process; other bytes take the
 * received-picture path, which the file's comments place in the decoder process. The free
 * functions at the end map an upper-case extension to a header kind and read a file's size through
 * that same decoder path.
 */
#include "controls/GDIPPicture.h"

#include <QBitmap>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "FreeImage/FreeBitmap.h"
#include "platform/gdiplus/DecodedPicture.h"
#include "platform/gdiplus/GdiPlusImage.h"
#include "platform/resources/Resources.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegularFile.h"

namespace {

// Converts through unsigned char so toupper gets a valid argument for bytes above 127; used so
// extensions and URL schemes match whatever their case.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The picture's bytes as they lie, for the decoder.
QByteArray Bytes(TMemoryStream& data)
{
    // fromRawData wraps the stream's memory without copying, so the array is only valid while that
    // memory is left unchanged; callers use it at once.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data.Memory()), qsizetype(data.GetSize()));
}

// Clearing first drops any earlier content, and rewinding lets the next reader start at the first
// byte.
void LoadBytes(TMemoryStream& into, const void* data, size_t size)
{
    into.Clear();
    into.WriteBuffer(data, static_cast<int64_t>(size));
    into.SetPosition(0);
}

}  // namespace

// Rewinds the source so the whole stream is copied whatever its position; data_ is only replaced
// once the copy is complete. Both flags are reset here, so callers that know better must set them
// afterwards.
void TGDIPPicture::CopyFrom(TStream& stream)
{
    TMemoryStream copy;
    stream.SetPosition(0);
    copy.CopyFrom(stream, stream.GetSize());
    copy.SetPosition(0);
    data_.Swap(copy);
    writtenHere_ = false;
    programsOwn_ = false;
}

// A null or empty stream leaves the picture as it was.
void TGDIPPicture::LoadFromStream(TStream* stream)
{
    if (!stream || stream->GetSize() <= 0)
        return;
    CopyFrom(*stream);
    empty_ = false;
    GetImageSizes();
    Changed();
}

// Same as LoadFromStream but without the Changed notification.
void TGDIPPicture::ReadData(TStream* stream)
{
    if (!stream || stream->GetSize() <= 0)
        return;
    CopyFrom(*stream);
    empty_ = false;
    GetImageSizes();
}

void TGDIPPicture::SaveToStream(TStream* stream) const
{
    if (stream && data_.GetSize() > 0)
        stream->WriteBuffer(data_.Memory(), data_.GetSize());
}

// data_ is swapped only after the whole file has been read, so a failed read sets only empty_. The
// size comes from the header of the kind named by the file's extension, not from sniffing the
// content.
void TGDIPPicture::LoadFromFile(const std::string& fileName)
{
    try {
        TMemoryStream bytes;
        bytes.LoadFromFile(fileName);
        data_.Swap(bytes);
        writtenHere_ = false;
        programsOwn_ = false;
        empty_ = false;
        Cleared();
        GetImageSizesFromFileName(fileName);
        Changed();
    } catch (const std::exception&) {
        empty_ = true;
    }
}

void TGDIPPicture::LoadProgramsOwn(const void* data, size_t size)
{
    TMemoryStream stream;
    LoadBytes(stream, data, size);
    CopyFrom(stream);
    // Set after CopyFrom, which resets it.
    programsOwn_ = true;
    empty_ = false;
    GetImageSizes();
    Changed();
}

void TGDIPPicture::LoadFromResourceName(const std::string& name)
{
    const auto bytes = FindResource(name, "RC_DATA");
    // A missing named resource is ignored, whereas LoadFromResourceID throws.
    if (bytes.empty())
        return;
    LoadProgramsOwn(bytes.data(), bytes.size());
}

void TGDIPPicture::LoadFromResourceID(int id)
{
    // An id is looked up by name as "#" plus its number, e.g. 12 becomes "#12".
    const auto bytes = FindResource("#" + std::to_string(id), "RC_DATA");
    if (bytes.empty())
        throw Exception("Resource " + std::to_string(id) + " not found");
    LoadProgramsOwn(bytes.data(), bytes.size());
}

void TGDIPPicture::LoadFromURL(const std::string& url)
{
    const std::string upper = Upper(url.substr(0, 7));
    if (upper.rfind("RES://", 0) == 0) {
        if (url.size() > 6)
            LoadFromResourceName(url.substr(6));
    } else if (upper == "FILE://") {
        if (url.size() > 7)
            LoadFromFile(url.substr(7));
    }
}

void TGDIPPicture::Assign(std::nullptr_t)
{
    data_.Clear();
    writtenHere_ = false;
    programsOwn_ = false;
    empty_ = true;
    Changed();
    Cleared();
}

void TGDIPPicture::Assign(const TGDIPPicture* source)
{
    if (!source) {
        Assign(nullptr);
        return;
    }
    // Assigning a picture to itself is a no-op.
    if (source == this)
        return;
    TMemoryStream copy;
    if (source->data_.GetSize() > 0)
        copy.WriteBuffer(source->data_.Memory(), source->data_.GetSize());
    copy.SetPosition(0);
    data_.Swap(copy);
    writtenHere_ = source->writtenHere_;
    programsOwn_ = source->programsOwn_;
    // empty_ follows the copied size, so an empty source gives an empty picture.
    empty_ = data_.GetSize() == 0;
    Changed();
    GetImageSizes();
}

void TGDIPPicture::Assign(const QImage* bitmap)
{
    if (!bitmap || bitmap->isNull()) {
        // A holder without an image has nothing to give: the picture empties.
        Assign(nullptr);
        return;
    }
    // The QImage is encoded into a stream here; both flags are then set, so later decodes of it
    // take the in-process path.
    std::unique_ptr<TStream> bmp = CreateStream(*bitmap);
    CopyFrom(*bmp);
    writtenHere_ = true;
    programsOwn_ = true;
    empty_ = false;
    Changed();
    GetImageSizes();
}

bool TGDIPPicture::WithImage(const std::function<void(TGPImage&)>& work) const
{
    // Returns false without calling work when there are no bytes; otherwise it returns true even
    // if the image inside failed to decode, so callers check NativeImage.
    if (empty_ || data_.GetSize() == 0)
        return false;
    // block is declared before image, so it outlives the TGPImage that reads it; an allocation
    // failure becomes the program's own Exception.
    std::unique_ptr<TMemoryStream> block;
    try {
        block = std::make_unique<TMemoryStream>();
        block->WriteBuffer(data_.Memory(), data_.GetSize());
    } catch (const std::bad_alloc&) {
        throw Exception("Could not allocate memory for image");
    }
    block->SetPosition(0);
    if (programsOwn_) {
        GpBitmap* decoded = nullptr;
        const Status status = DecodeProgramImageBytes(Bytes(*block), &decoded);
        TGPImage image(decoded, status);
        work(image);
        return true;
    }
    TGPImage image(block.get(), false);
    work(image);
    return true;
}

TDecodedPicture TGDIPPicture::Decode(const TPictureRequest& request) const
{
    // The program's own bytes are decoded here; any other bytes take the received-picture path.
    return programsOwn_ ? ReadReceivedPictureHere(Bytes(data_), request) : ReadReceivedPicture(Bytes(data_), request);
}

QImage TGDIPPicture::ProgramsOwnImage() const
{
    // Returns a null QImage unless the bytes are the program's own and not empty.
    if (!programsOwn_ || empty_ || data_.GetSize() == 0)
        return QImage();
    TPictureRequest request;
    request.anyFormat = true;
    request.srgb = true;
    return ReadReceivedPictureHere(Bytes(data_), request).image;
}

bool TGDIPPicture::GetImageSizes()
{
    if (empty_ || data_.GetSize() == 0)
        return false;
    // The header tells the size of a picture the reader knows; decoding it
    // whole (of a large photo, on the GUI thread) tells nothing more.
    {
        // read = false asks for the header only. Only a valid, non-empty size is taken; otherwise
        // the bytes are decoded whole, and a failed decode leaves 0 x 0.
        TPictureRequest header;
        header.read = false;
        header.anyFormat = true;
        const QSize size = Decode(header).size;
        if (size.isValid() && !size.isEmpty()) {
            width_ = size.width();
            height_ = size.height();
            return true;
        }
    }
    return WithImage([this](TGPImage& image) {
        const bool ok = image.GetLastStatus() == Ok && image.NativeImage();
        width_ = ok ? int(image.GetWidth()) : 0;
        height_ = ok ? int(image.GetHeight()) : 0;
    });
}

void TGDIPPicture::GetImageSizesFromFileName(const std::string& fileName)
{
    if (empty_ || data_.GetSize() == 0)
        return;
    // The last '.' or '/' decides: "a/photo.jpeg" gives "JPEG", while "dir.d/file" stops at the
    // '/' and gives no extension, so the size becomes 0 x 0.
    const auto dot = fileName.find_last_of("./");
    const std::string ext = dot != std::string::npos && fileName[dot] == '.' ? Upper(fileName.substr(dot + 1)) : "";
    uint32_t w = 0, h = 0;
    // A picture takes no size from an icon's header. The header read is
    // that of the bytes just loaded, in the decoder process.
    if (const THeaderKind kind = FindHeaderKind(ext); kind != THeaderKind::None && kind != THeaderKind::Ico) {
        TPictureRequest request;
        request.read = false;
        request.headerKind = kind;
        const TDecodedPicture header = ReadReceivedPicture(Bytes(data_), request);
        w = header.headerWidth;
        h = header.headerHeight;
    }
    // The header gives unsigned values; they are clamped so they fit an int.
    width_ = int(std::min<uint32_t>(w, INT32_MAX));
    height_ = int(std::min<uint32_t>(h, INT32_MAX));
}

void TGDIPPicture::Draw(QPainter* canvas, const TRect& rect)
{
    if (!canvas)
        return;
    try {
        WithImage([&](TGPImage& image) {
            if (!image.NativeImage())
                return;
            // A bitmap is drawn at its natural size at the rectangle's top-left, with every pixel
            // that matches the bottom-left pixel made fully transparent; other formats are
            // stretched to the rectangle.
            if (image.GetFormat() == ifBMP) {
                TPictureRequest request;
                request.anyFormat = true;
                QImage bitmap = Decode(request).image;
                if (bitmap.isNull())
                    return;
                // ARGB32 makes each pixel one QRgb, so a scan line can be read as an array of
                // them.
                bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
                const QRgb key = bitmap.pixel(0, bitmap.height() - 1);
                for (int y = 0; y < bitmap.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
                    for (int x = 0; x < bitmap.width(); ++x)
                        if (line[x] == key)
                            line[x] = 0;
                }
                canvas->drawImage(rect.Left, rect.Top, bitmap);
                return;
            }
            width_ = int(image.GetWidth());
            height_ = int(image.GetHeight());
            TGPGraphics graphics(canvas);
            graphics.DrawImageRect(&image, rect.Left, rect.Top, rect.Width(), rect.Height());
        });
    } catch (const std::exception&) {
        // Drawing shows nothing rather than failing the paint.
    }
}

void TGDIPPicture::GDIPDraw(TGPGraphics* graphics, const TRect& rect)
{
    if (!graphics)
        return;
    try {
        WithImage([&](TGPImage& image) {
            if (!image.NativeImage()) {
                width_ = height_ = 0;
                return;
            }
            // Each draw records the image's pixel properties and size for later readers.
            HasAlpha = image.HasAlphaChannel();
            HasPalette = image.HasPalette();
            PixelDepth = int(image.GetPixelDepth());
            PixelFormatValue = int(image.GetPixelFormat());
            width_ = int(image.GetWidth());
            height_ = int(image.GetHeight());
            // The colour key is TransparentColor at full alpha when TransparentColorMode is set;
            // otherwise it is the bottom-left pixel of a second decode of the same bytes. A keyed
            // bitmap is drawn unscaled at the rectangle's origin.
            if (image.GetFormat() == ifBMP && transparent_) {
                TGPImageAttributes attributes;
                ARGB key = MakeColor(255, TransparentColor);
                if (!TransparentColorMode && programsOwn_) {
                    GpBitmap* decoded = nullptr;
                    const Status status = DecodeProgramImageBytes(Bytes(data_), &decoded);
                    TGPBitmap bitmap(decoded, status);
                    bitmap.GetPixel(0, height_ - 1, &key);
                } else if (!TransparentColorMode) {
                    TMemoryStream again;
                    again.WriteBuffer(data_.Memory(), data_.GetSize());
                    again.SetPosition(0);
                    TGPBitmap bitmap(&again);
                    bitmap.GetPixel(0, height_ - 1, &key);
                }
                attributes.SetColorKey(key, key, ColorAdjustTypeDefault);
                graphics->DrawImage(&image, MakeRect(float(rect.Left), float(rect.Top), float(width_), float(height_)),
                                    0.0f, 0.0f, float(width_), float(height_), UnitPixel, &attributes);
            } else {
                graphics->DrawImageRect(&image, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
            }
        });
    } catch (const std::exception&) {
        // Drawing shows nothing rather than failing the paint.
    }
}

void TGDIPPicture::FillPath(TGPGraphics* graphics, TGPGraphicsPath* path)
{
    if (path)
        FillWithTexture(graphics, [&](TGPBrush& brush) { graphics->FillPath(&brush, path); });
}

void TGDIPPicture::FillRect(TGPGraphics* graphics, const TGPRectF& rect)
{
    FillWithTexture(graphics, [&](TGPBrush& brush) { graphics->FillRectangle(&brush, rect); });
}

void TGDIPPicture::FillWithTexture(TGPGraphics* graphics, const std::function<void(TGPBrush&)>& fill)
{
    if (!graphics)
        return;
    try {
        WithImage([&](TGPImage& image) {
            if (!image.NativeImage())
                return;
            // The brush tiles the image, and fill runs inside WithImage because the image lives
            // only for that callback.
            TGPTextureBrush brush(&image, WrapModeTile);
            fill(brush);
        });
    } catch (const std::exception&) {
        // Filling shows nothing rather than failing the paint.
    }
}

// ---- header readers ------------------------------------------------------

namespace {

// The header of a received file is read in the decoder process, as its
// pixels are: only a regular file of at most a picture's size is read,
// without waiting on a FIFO.
void DecodedHeaderSize(THeaderKind kind, const std::string& fileName, uint32_t& width, uint32_t& height)
{
    // Zeroed first so that an empty name, an unreadable, irregular or oversized file, or a header
    // that fails all give 0 x 0.
    width = height = 0;
    QByteArray file;
    if (fileName.empty() || ReadRegularFile(fileName, TFreeBitmap::kMaxFileBytes, file) != ReadResult::Read)
        return;
    TPictureRequest request;
    request.read = false;
    request.headerKind = kind;
    const TDecodedPicture header = ReadReceivedPicture(file, request);
    width = header.headerWidth;
    height = header.headerHeight;
}

}  // namespace

void GetJPGSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Jpeg, fileName, width, height);
}

void GetPNGSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Png, fileName, width, height);
}

void GetGIFSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Gif, fileName, width, height);
}

void GetBMPSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Bmp, fileName, width, height);
}

void GetTifSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Tiff, fileName, width, height);
}

void GetICOSize(const std::string& fileName, uint32_t& width, uint32_t& height)
{
    DecodedHeaderSize(THeaderKind::Ico, fileName, width, height);
}

namespace {

// Matching is exact, so callers pass upper-case extensions; "jpg" or "TIF" find nothing. JPG and
// JPEG share one reader.
const struct {
    const char* extension;
    THeaderKind kind;
    ImageSizeReader read;
} kHeaderReaders[] = {
    {"JPG", THeaderKind::Jpeg, GetJPGSize},  {"JPEG", THeaderKind::Jpeg, GetJPGSize}, {"PNG", THeaderKind::Png, GetPNGSize},
    {"BMP", THeaderKind::Bmp, GetBMPSize},   {"TIFF", THeaderKind::Tiff, GetTifSize}, {"GIF", THeaderKind::Gif, GetGIFSize},
    {"ICO", THeaderKind::Ico, GetICOSize},
};

}  // namespace

ImageSizeReader FindImageSizeReader(const std::string& extension)
{
    for (const auto& reader : kHeaderReaders)
        if (extension == reader.extension)
            return reader.read;
    // nullptr for an extension that is not in the table.
    return nullptr;
}

THeaderKind FindHeaderKind(const std::string& extension)
{
    for (const auto& reader : kHeaderReaders)
        if (extension == reader.extension)
            return reader.kind;
    // None for an extension that is not in the table, which GetImageSizesFromFileName treats as no
    // size.
    return THeaderKind::None;
}
