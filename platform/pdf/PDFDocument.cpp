/*
 * Implements the PDF document component and its page and information objects. BeginDocument opens
 * a cairo PDF surface that streams into spool_, scaled so callers work in pixels. CPDFPage objects
 * forward drawing to DrawHtmlOnPage, AddPage closes the current page, and EndDocument finishes the
 * surface and writes the spool, author, title and attachments to the output file. Most document
 * state is guarded by mutex_. BeginDocument must come first: AddPage, GetCurrentPage, drawing and
 * EndDocument answer E_UNEXPECTED without an open context.
 */
#include "platform/pdf/PDFDocument.h"

#include <cairo-pdf.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gdiplus/ScreenBitmap.h"
#include "platform/pdf/HtmlPageRenderer.h"
#include "platform/rtl/FileName.h"

namespace {

// Points per pixel at 96 pixels per inch.
constexpr double kPointsPerPixel = 72.0 / 96.0;

std::string Text(BSTR s) { return Utf8FromWide(static_cast<const char16_t*>(s)); }

// A handle on one page index that keeps the document alive through doc_. Once AddPage moves on,
// drawing through a handle for an earlier page fails with E_UNEXPECTED.
class CPDFPage final : public IPDFPage, public RefCounted<CPDFPage> {
public:
    CPDFPage(CPDFDocument* doc, int index) : doc_(doc), index_(index) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryInterfaceImpl<IPDFPage>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFPage});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    VELMORA_NO_LATE_BINDING

    HRESULT SetPageOption1(int32_t v) override
    {
        options_[0] = v;
        return S_OK;
    }
    HRESULT SetPageOption2(int32_t v) override
    {
        options_[1] = v;
        return S_OK;
    }
    HRESULT DrawHtml(BSTR html, int32_t x, int32_t y, int32_t w, int32_t h, int32_t fit, BSTR base) override
    {
        // Cleared first, so the getters never report an earlier draw's error or pictures after
        // this call is rejected or fails.
        drawn_ = HtmlDrawResult{};
        if (!html)
            return E_INVALIDARG;
        return doc_->DrawHtmlOnPage(index_, Text(html), x, y, w, h, fit, Text(base), &drawn_);
    }
    HRESULT GetDrawError(BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        *text = SysAllocStringUtf8(drawn_.error);
        return S_OK;
    }
    HRESULT GetLeftOutPictures(BSTR* paths) override
    {
        if (!paths)
            return E_POINTER;
        std::string lines;
        // Lines are joined with no trailing newline, so {"a.png","b.jpg"} gives "a.png\nb.jpg" and
        // an empty list gives an empty string.
        for (const std::string& path : drawn_.leftOut)
            lines += (lines.empty() ? "" : "\n") + path;
        *paths = SysAllocStringUtf8(lines);
        return S_OK;
    }
    HRESULT GetLeftOutReasons(BSTR* reasons) override
    {
        if (!reasons)
            return E_POINTER;
        std::string lines;
        // Joined by index, so line i explains picture i of GetLeftOutPictures; an empty reason
        // still takes its line, e.g. {"", "x"} gives "\nx".
        for (size_t i = 0; i < drawn_.leftOutReasons.size(); ++i)
            lines += (i ? "\n" : "") + drawn_.leftOutReasons[i];
        *reasons = SysAllocStringUtf8(lines);
        return S_OK;
    }

private:
    CComPtr<CPDFDocument> doc_;
    int index_;
    int32_t options_[2] = {};
    HtmlDrawResult drawn_;
};

class CPDFDocumentInfo final : public IPDFDocumentInfo, public RefCounted<CPDFDocumentInfo> {
public:
    explicit CPDFDocumentInfo(CPDFDocument* doc) : doc_(doc) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryInterfaceImpl<IPDFDocumentInfo>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFDocumentInfo});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    VELMORA_NO_LATE_BINDING

    HRESULT SetAuthor(BSTR author) override
    {
        doc_->SetAuthor(Text(author));
        return S_OK;
    }
    HRESULT SetTitle(BSTR title) override
    {
        doc_->SetTitle(Text(title));
        return S_OK;
    }

private:
    CComPtr<CPDFDocument> doc_;
};

} // namespace

// The threading model is "Both"; the document serialises its own state through mutex_.
ClassRegistration PDFDocumentRegistration()
{
    ClassRegistration r;
    r.clsid = CLSID_PDFDocument;
    r.description = "PDFDocument Class";
    r.progId = kPDFDocumentProgIDVersioned;
    r.versionIndependentProgId = kPDFDocumentProgID;
    r.threadingModel = "Both";
    return r;
}

CPDFDocument::CPDFDocument() = default;

// An unfinished document is dropped here, not written; each surface from AddImageFromHBitmap is
// released.
CPDFDocument::~CPDFDocument()
{
    DropSurface();
    for (cairo_surface_t* s : addedImages_)
        if (s)
            cairo_surface_destroy(s);
}

// The context goes before the surface it draws on; calling this twice is harmless because both
// pointers are reset.
void CPDFDocument::DropSurface()
{
    if (cr_)
        cairo_destroy(cr_);
    if (surface_)
        cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
}

HRESULT CPDFDocument::QueryInterface(REFIID iid, void** object)
{
    return QueryInterfaceImpl<IPDFDocument>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFDocument});
}

HRESULT CPDFDocument::SetOption(int n, int32_t value)
{
    std::lock_guard lock(mutex_);
    // Callers pass 1 to 11 and options_ holds 12 entries, so entry 0 stays 0.
    options_[static_cast<size_t>(n)] = value;
    return S_OK;
}

HRESULT CPDFDocument::BeginDocument()
{
    std::lock_guard lock(mutex_);
    // Everything from an earlier document on this object is dropped, so one object can make
    // several documents in turn.
    DropSurface();
    images_.Clear();
    sheets_.Clear();
    spool_.Open();
    failed_ = false;
    lastError_.clear();
    root_.clear();
    // 794 by 1123 pixels times 0.75 gives 595.5 by 842.25 points.
    surface_ = cairo_pdf_surface_create_for_stream(
        PdfSpool::Write, &spool_, kPDFPageWidthPx * kPointsPerPixel, kPDFPageHeightPx * kPointsPerPixel);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        DropSurface();
        return E_OUTOFMEMORY;
    }
    cairo_pdf_surface_restrict_to_version(surface_, CAIRO_PDF_VERSION_1_5);
    cr_ = cairo_create(surface_);
    // Callers draw in pixels: x = 794 lands at 595.5 points, the right edge.
    cairo_scale(cr_, kPointsPerPixel, kPointsPerPixel);
    // The first page is open at once; the current page's index is always pageCount_ - 1.
    pageCount_ = 1;
    return S_OK;
}

HRESULT CPDFDocument::AddPage()
{
    std::lock_guard lock(mutex_);
    if (!cr_)
        return E_UNEXPECTED;
    cairo_show_page(cr_);
    // Lets the picture cache know the page is finished, so pictures held only for it can go.
    images_.PageShown();
    // Counted even when showing the page failed; failed_ then makes EndDocument fail.
    ++pageCount_;
    // The page went to the spool, which may have run out of room.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        failed_ = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CPDFDocument::GetCurrentPage(IPDFPage** page)
{
    if (!page)
        return E_POINTER;
    *page = nullptr;
    std::lock_guard lock(mutex_);
    if (!cr_)
        return E_UNEXPECTED;
    *page = new CPDFPage(this, pageCount_ - 1);
    return S_OK;
}

HRESULT CPDFDocument::GetPageHeight(int32_t* height)
{
    if (!height)
        return E_POINTER;
    *height = kPDFPageHeightPx;
    return S_OK;
}

HRESULT CPDFDocument::GetPageWidth(int32_t* width)
{
    if (!width)
        return E_POINTER;
    *width = kPDFPageWidthPx;
    return S_OK;
}

HRESULT CPDFDocument::SetOutputFile(BSTR path)
{
    std::lock_guard lock(mutex_);
    outputFile_ = Text(path);
    // An empty path is stored all the same, and the call reports E_INVALIDARG.
    return outputFile_.empty() ? E_INVALIDARG : S_OK;
}

HRESULT CPDFDocument::GetDocumentInfo(IPDFDocumentInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = new CPDFDocumentInfo(this);
    return S_OK;
}

HRESULT CPDFDocument::SetCompression(int32_t quality)
{
    if (quality < 0 || quality > 100)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    quality_ = quality;
    return S_OK;
}

HRESULT CPDFDocument::AttachFile(BSTR path, BSTR description)
{
    const std::string file = Text(path);
    std::error_code ec;
    // A folder opens like a file here but reads nothing; it must not become
    // an empty attachment reported as embedded.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return STG_E_FILENOTFOUND;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return STG_E_FILENOTFOUND;
    std::string bytes;
    char buffer[65536];
    // The last short read fails the stream but leaves gcount above zero, so it is still appended:
    // a 70000-byte file reads as 65536 then 4464 bytes. The file is read before the lock is taken.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    // Only the end of the file may stop the reading: a read error would
    // leave a truncated copy.
    if (in.bad() || !in.eof())
        return STG_E_READFAULT;
    std::lock_guard lock(mutex_);
    // Only the file name is kept, with the bytes, until EndDocument.
    attachments_.push_back(PdfAttachment{ExtractFileName(file), Text(description), std::move(bytes)});
    return S_OK;
}

HRESULT CPDFDocument::AddImageFromHBitmap(uint32_t bitmap, int32_t compression, int32_t* index)
{
    if (!index)
        return E_POINTER;
    if (compression != icAuto && compression != icJPEG && compression != icFlate)
        return E_INVALIDARG;
    // A deep copy: the caller deletes the bitmap as soon as this returns.
    const QImage image = GetScreenBitmap(bitmap).copy();
    if (image.isNull())
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // icFlate passes quality -1 for lossless storage, icJPEG forces JPEG, and icAuto uses quality_
    // and lets opacity decide. BeginDocument does not clear addedImages_, so indices keep counting
    // across documents made by one object.
    cairo_surface_t* surface = CreatePdfImageSurface(image, compression == icFlate ? -1 : quality_, compression == icJPEG);
    if (!surface)
        return E_OUTOFMEMORY;
    addedImages_.push_back(surface);
    *index = static_cast<int32_t>(addedImages_.size() - 1);
    return S_OK;
}

size_t CPDFDocument::ImageCount() const
{
    std::lock_guard lock(mutex_);
    return addedImages_.size();
}

void CPDFDocument::SetAuthor(std::string author)
{
    std::lock_guard lock(mutex_);
    author_ = std::move(author);
}

void CPDFDocument::SetTitle(std::string title)
{
    std::lock_guard lock(mutex_);
    title_ = std::move(title);
}

HRESULT CPDFDocument::DrawHtmlOnPage(int page, const std::string& html, int x, int y, int w, int h, int fit,
    const std::string& base, HtmlDrawResult* drawn)
{
    std::lock_guard lock(mutex_);
    if (!cr_)
        return E_UNEXPECTED;
    // A page that AddPage has closed cannot be drawn on any more.
    if (page != pageCount_ - 1)
        return E_UNEXPECTED;
    HtmlDrawBox box;
    // Negative coordinates count as 0 and a negative size takes the rest of the page: x = 100, w =
    // -1 gives width 694. x = 800, w = -1 gives -6 and is rejected, as is a size of 0.
    box.x = x < 0 ? 0 : x;
    box.y = y < 0 ? 0 : y;
    box.width = w < 0 ? kPDFPageWidthPx - box.x : w;
    box.height = h < 0 ? kPDFPageHeightPx - box.y : h;
    if (box.width <= 0 || box.height <= 0)
        return E_INVALIDARG;
    // A document draws one folder of pages, the base of its first page;
    // pages drawn later from a folder inside it (the artwork pages, one
    // level down) reach the whole of it, and no page reaches beyond it.
    const std::string folder =
        NormaliseBaseFolder(std::filesystem::path(NormaliseBaseFolder(base)).lexically_normal().string());
    if (root_.empty() || folder.compare(0, root_.size(), root_) != 0)
        root_ = folder;
    HtmlDrawResult own;
    // The result goes to the caller's drawn when given, else to a local that is dropped.
    HtmlDrawResult& r = drawn ? *drawn : own;
    r = DrawHtmlPage(cr_, html, base, root_, box, fit == kDrawHtmlShrinkToFit, quality_, images_, &sheets_);
    if (!r.ok) {
        // When the spool reported an error, its text replaces the renderer's.
        if (!spool_.ErrorText().empty())
            r.error = spool_.ErrorText();
        lastError_ = r.error;
        // Only an error in the cairo context itself spoils the document; a page that failed
        // otherwise leaves it writable.
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
            failed_ = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CPDFDocument::EndDocument()
{
    std::lock_guard lock(mutex_);
    if (!cr_)
        return E_UNEXPECTED;
    // The context is destroyed before finishing, and finishing flushes the rest of the PDF into
    // the spool; its status is read before the surface is destroyed.
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    images_.Clear();
    sheets_.Clear();
    // The files belong to this document only: a next document made with the
    // same object must not carry them along.
    const std::vector<PdfAttachment> attachments = std::move(attachments_);
    attachments_.clear();
    // Any earlier failure writes nothing: the spool is closed and its error text kept in
    // lastError_.
    if (!spool_.Finish() || status != CAIRO_STATUS_SUCCESS || failed_) {
        lastError_ = spool_.ErrorText();
        spool_.Close();
        return E_FAIL;
    }
    std::string error;
    // The spool is closed after writing whether or not the write succeeded.
    const bool written = WritePdfFile(spool_, author_, title_, attachments, outputFile_, &error);
    spool_.Close();
    if (!written) {
        lastError_ = error;
        return STG_E_WRITEFAULT;
    }
    return S_OK;
}
