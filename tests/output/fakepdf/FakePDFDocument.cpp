// A recording stand-in for the PDF document component, registered under the
// same ProgID. Every call is appended as one line to calls.log in the folder
// named by VELMORA_FAKE_PDF_DIR; drawn pages go to draw-<n>.html there and
// the bytes of attached files, as read at the call, to attach-<n>.
//
// VELMORA_FAKE_PDF_FAIL lists calls that answer a failure, separated by
// commas: a method name ("EndDocument", "AttachFile", "BeginDocument",
// "AddPage", "GetDocumentInfo") or a method and the number of its call
// ("DrawHtml#2", "GetCurrentPage#3": that call hands out no page).
// VELMORA_FAKE_PDF_REMOVE names a file, relative to the base folder of the
// first DrawHtml, that is deleted during that call.
// VELMORA_FAKE_PDF_DRAW_ERROR is what a page says of a DrawHtml that failed.
// VELMORA_FAKE_PDF_LEFT_OUT names a file, relative to the base folder of the
// first DrawHtml, that every DrawHtml says it drew its page without.
#include "platform/com/ComModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/pdf/PDFInterfaces.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The class id under which the recording document is registered and handed out; DllGetClassObject
// answers for this one only.
inline constexpr CLSID CLSID_FakePDFDocument = MakeGuid("{7E5A3C19-2B84-4D6F-A0E1-93C8B4F2D657}");

// An unset VELMORA_FAKE_PDF_DIR gives an empty folder, which Log takes as a sign to record
// nothing.
std::string Folder()
{
    const char* dir = std::getenv("VELMORA_FAKE_PDF_DIR");
    return dir ? dir : "";
}

void Log(const std::string& line)
{
    const std::string dir = Folder();
    if (dir.empty())
        return;
    // The log is opened in append mode for each line and closed at once, so lines from the
    // document, its pages and its info objects land in the order of the calls, and a crash loses
    // no earlier line.
    std::ofstream out(dir + "/calls.log", std::ios::app | std::ios::binary);
    out << line << '\n';
}

// Each comma-separated item matches either the bare name, failing every call of that method, or
// name#number, failing only that call: with "DrawHtml#2,AddPage" the second DrawHtml and every
// AddPage fail. Items are compared whole, so a space after a comma stops the match.
bool Fails(const std::string& call, int number)
{
    const char* list = std::getenv("VELMORA_FAKE_PDF_FAIL");
    if (!list)
        return false;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ','))
        if (item == call || item == call + "#" + std::to_string(number))
            return true;
    return false;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Truncation makes each file hold only the latest write, so a reused folder keeps no bytes
    // from an earlier run under the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Text(BSTR text) { return Utf8FromWide(text); }

// Every object here answers IDispatch with no type information and no names, and Invoke finds no
// member for any id, so a caller reaches the methods only through the vtable.
#define FAKE_NO_LATE_BINDING                                                                                       \
    HRESULT GetTypeInfoCount(uint32_t* count) override                                                            \
    {                                                                                                              \
        *count = 0;                                                                                                \
        return S_OK;                                                                                               \
    }                                                                                                              \
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }                                \
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }      \
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override           \
    {                                                                                                              \
        return DISP_E_MEMBERNOTFOUND;                                                                              \
    }

class FakeDocument;

// Handed out by GetDocumentInfo; it logs the author and title it is given, and logs ~Info when its
// last reference goes.
class FakeInfo final : public IPDFDocumentInfo, public RefCounted<FakeInfo> {
public:
    ~FakeInfo() { Log("~Info"); }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryInterfaceImpl<IPDFDocumentInfo>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFDocumentInfo});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    FAKE_NO_LATE_BINDING
    HRESULT SetAuthor(BSTR author) override
    {
        Log("SetAuthor " + Text(author));
        return S_OK;
    }
    HRESULT SetTitle(BSTR title) override
    {
        Log("SetTitle " + Text(title));
        return S_OK;
    }
};

// A page holds a counted reference to its document, so the document, its call counts and the base
// folder of its first drawing live as long as any page does.
class FakePage final : public IPDFPage, public RefCounted<FakePage> {
public:
    explicit FakePage(FakeDocument* document);
    ~FakePage();
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryInterfaceImpl<IPDFPage>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFPage});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    FAKE_NO_LATE_BINDING
    HRESULT SetPageOption1(int32_t value) override
    {
        Log("SetPageOption1 " + std::to_string(value));
        return S_OK;
    }
    HRESULT SetPageOption2(int32_t value) override
    {
        Log("SetPageOption2 " + std::to_string(value));
        return S_OK;
    }
    HRESULT DrawHtml(BSTR html, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fit,
        BSTR baseFolder) override;
    HRESULT GetDrawError(BSTR* text) override
    {
        const char* words = std::getenv("VELMORA_FAKE_PDF_DRAW_ERROR");
        *text = SysAllocStringUtf8(failed_ && words ? words : "");
        return S_OK;
    }
    HRESULT GetLeftOutPictures(BSTR* paths) override;
    HRESULT GetLeftOutReasons(BSTR* reasons) override;

private:
    FakeDocument* document_;
    // Whether this page's latest DrawHtml failed; it starts false, so a page that has drawn
    // nothing reports no draw error and its left-out answers apply.
    bool failed_ = false;
};

class FakeDocument final : public IPDFDocument, public RefCounted<FakeDocument> {
public:
    FakeDocument() { Log("Create"); }
    ~FakeDocument() { Log("~Document"); }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryInterfaceImpl<IPDFDocument>(iid, object, {IID_IUnknown, IID_IDispatch, IID_IPDFDocument});
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    FAKE_NO_LATE_BINDING

    HRESULT Call(const std::string& name, const std::string& args = "")
    {
        // Numbers start at 1 for each name: the third AddPage gets 3 whatever other methods ran
        // between, and this is the number that name#number items in VELMORA_FAKE_PDF_FAIL refer
        // to.
        const int number = ++counts_[name];
        // A line is the method name, then a space and the arguments when there are any.
        Log(args.empty() ? name : name + " " + args);
        return Fails(name, number) ? E_FAIL : S_OK;
    }

    HRESULT BeginDocument() override { return Call("BeginDocument"); }
    HRESULT EndDocument() override
    {
        // Only a successful EndDocument writes the output file, at the path last given to
        // SetOutputFile, so a failed one leaves no PDF behind.
        const HRESULT hr = Call("EndDocument");
        if (SUCCEEDED(hr))
            WriteFile(output_, "%PDF-1.4\n% fake\n");
        return hr;
    }
    HRESULT GetCurrentPage(IPDFPage** page) override
    {
        *page = nullptr;
        // The number is taken before Call raises it, so it equals the one Call counts; a listed
        // call still returns S_OK, but with a null page, which the caller has to check rather than
        // the result.
        const int number = counts_["GetCurrentPage"] + 1;
        Call("GetCurrentPage");
        if (Fails("GetCurrentPage", number))
            return S_OK;
        *page = new FakePage(this);
        return S_OK;
    }
    HRESULT GetPageHeight(int32_t* height) override
    {
        // Logged but never failed: the result of Call is dropped and the fixed height is always
        // given, as is the width below.
        Call("GetPageHeight");
        *height = 1111;
        return S_OK;
    }
    HRESULT GetPageWidth(int32_t* width) override
    {
        Call("GetPageWidth");
        *width = 777;
        return S_OK;
    }
    HRESULT SetDocumentOption1(int32_t v) override { return Option(1, v); }
    HRESULT SetOutputFile(BSTR path) override
    {
        // The path is kept before the call is logged, so EndDocument writes there even when this
        // call itself is made to fail.
        output_ = Text(path);
        return Call("SetOutputFile", output_);
    }
    HRESULT GetDocumentInfo(IPDFDocumentInfo** info) override
    {
        *info = nullptr;
        // On failure no info object is made and the out pointer stays null.
        const HRESULT hr = Call("GetDocumentInfo");
        if (FAILED(hr))
            return hr;
        *info = new FakeInfo();
        return S_OK;
    }
    HRESULT SetDocumentOption2(int32_t v) override { return Option(2, v); }
    HRESULT SetCompression(int32_t quality) override { return Call("SetCompression", std::to_string(quality)); }
    HRESULT AddPage() override { return Call("AddPage"); }
    HRESULT SetDocumentOption3(int32_t v) override { return Option(3, v); }
    HRESULT SetDocumentOption4(int32_t v) override { return Option(4, v); }
    HRESULT SetDocumentOption5(int32_t v) override { return Option(5, v); }
    HRESULT SetDocumentOption6(int32_t v) override { return Option(6, v); }
    HRESULT SetDocumentOption7(int32_t v) override { return Option(7, v); }
    HRESULT SetDocumentOption8(int32_t v) override { return Option(8, v); }
    HRESULT SetDocumentOption9(int32_t v) override { return Option(9, v); }
    HRESULT SetDocumentOption10(int32_t v) override { return Option(10, v); }
    HRESULT SetDocumentOption11(int32_t v) override { return Option(11, v); }
    HRESULT AttachFile(BSTR path, BSTR description) override
    {
        // Numbering attach-<n> as Call will number this call keeps each copy matched to its log
        // line. The bytes are copied before Call, so a call made to fail still leaves its copy,
        // holding the file as it was at that moment.
        const int number = counts_["AttachFile"] + 1;
        const std::string file = Text(path);
        WriteFile(Folder() + "/attach-" + std::to_string(number), ReadFile(file));
        return Call("AttachFile", file + " | " + Text(description));
    }
#define FAKE_RESERVED(n) \
    HRESULT Reserved##n() override { return E_NOTIMPL; }
    // The interface's remaining slots answer E_NOTIMPL and log nothing.
    FAKE_RESERVED(28) FAKE_RESERVED(29) FAKE_RESERVED(30) FAKE_RESERVED(31) FAKE_RESERVED(32) FAKE_RESERVED(33)
    FAKE_RESERVED(34) FAKE_RESERVED(35) FAKE_RESERVED(36) FAKE_RESERVED(37) FAKE_RESERVED(38) FAKE_RESERVED(39)
    FAKE_RESERVED(40) FAKE_RESERVED(41) FAKE_RESERVED(42) FAKE_RESERVED(43) FAKE_RESERVED(44) FAKE_RESERVED(45)
    FAKE_RESERVED(46) FAKE_RESERVED(47) FAKE_RESERVED(48) FAKE_RESERVED(49) FAKE_RESERVED(50) FAKE_RESERVED(51)
    FAKE_RESERVED(52) FAKE_RESERVED(53) FAKE_RESERVED(54) FAKE_RESERVED(55) FAKE_RESERVED(56) FAKE_RESERVED(57)
    FAKE_RESERVED(58) FAKE_RESERVED(59) FAKE_RESERVED(60) FAKE_RESERVED(61) FAKE_RESERVED(62) FAKE_RESERVED(63)
    FAKE_RESERVED(64) FAKE_RESERVED(65) FAKE_RESERVED(66)
#undef FAKE_RESERVED
    HRESULT AddImageFromHBitmap(uint32_t, int32_t, int32_t*) override { return E_NOTIMPL; }

    // Drawings are counted across all pages of the document, so the draw-<n>.html numbers run on
    // from page to page.
    int NextDrawing() { return ++drawings_; }
    // Base folder of the document's first DrawHtml; the left-out picture path is built on it.
    std::string firstBase;

private:
    // Gives each numbered option its own log line and failure name, such as SetDocumentOption3.
    HRESULT Option(int n, int32_t value)
    {
        return Call("SetDocumentOption" + std::to_string(n), std::to_string(value));
    }

    // Call counts per method name; a name not yet called reads as 0.
    std::map<std::string, int> counts_;
    std::string output_;
    int drawings_ = 0;
};

FakePage::FakePage(FakeDocument* document) : document_(document)
{
    // Paired with the Release in the destructor.
    document_->AddRef();
}

FakePage::~FakePage()
{
    // Logged before the document is released, so when the page holds the last reference ~Page
    // comes before ~Document in the log.
    Log("~Page");
    document_->Release();
}

HRESULT FakePage::DrawHtml(BSTR html, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fit,
    BSTR baseFolder)
{
    // Numbered by the document, not the page; the HTML is written before Call, so a DrawHtml made
    // to fail still leaves its draw file.
    const int number = document_->NextDrawing();
    const std::string base = Text(baseFolder);
    WriteFile(Folder() + "/draw-" + std::to_string(number) + ".html", Text(html));
    if (number == 1) {
        document_->firstBase = base;
        // Removal happens only in the first drawing and before it is logged; the name is appended
        // to the base folder exactly as given, with no separator added, and an unset or empty
        // variable removes nothing.
        if (const char* remove = std::getenv("VELMORA_FAKE_PDF_REMOVE"); remove && *remove)
            std::remove((base + remove).c_str());
    }
    char args[96];
    // 96 bytes hold five int32 values of up to 11 characters each with their spaces; the base
    // folder follows the last space, as in "DrawHtml 0 0 500 700 1 /tmp/job/".
    std::snprintf(args, sizeof args, "%d %d %d %d %d ", x, y, width, height, fit);
    const HRESULT hr = document_->Call("DrawHtml", args + base);
    // Kept per page so that page's later draw-error and left-out answers follow its latest
    // drawing.
    failed_ = FAILED(hr);
    return hr;
}

HRESULT FakePage::GetLeftOutPictures(BSTR* paths)
{
    // The left-out path is given only when the variable names a file and this page's latest
    // drawing succeeded, built on the first drawing's base folder; otherwise the answer is an
    // empty string.
    const char* file = std::getenv("VELMORA_FAKE_PDF_LEFT_OUT");
    *paths = SysAllocStringUtf8(file && *file && !failed_ ? document_->firstBase + file : "");
    return S_OK;
}

// The component's words for why, when the test gives any.
HRESULT FakePage::GetLeftOutReasons(BSTR* reasons)
{
    const char* file = std::getenv("VELMORA_FAKE_PDF_LEFT_OUT");
    // A reason is given only when a left-out file is named as well and the latest drawing
    // succeeded, so a reason never comes without a picture.
    const char* why = std::getenv("VELMORA_FAKE_PDF_LEFT_OUT_WHY");
    *reasons = SysAllocStringUtf8(file && *file && why && !failed_ ? why : "");
    return S_OK;
}

ClassRegistration Registration()
{
    // Registers the class id under both the versioned and the plain PDF document ProgID in the
    // apartment threading model, so code creating the component by either name gets this one.
    return {CLSID_FakePDFDocument, "Recording PDF document", kPDFDocumentProgIDVersioned, kPDFDocumentProgID,
        "Apartment"};
}

} // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    // Only CLSID_FakePDFDocument yields a factory, and that factory makes FakeDocument objects.
    return GetClassObjectFor<FakeDocument>(CLSID_FakePDFDocument, clsid, iid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return ComModule::CanUnloadNow(); }
extern "C" HRESULT DllRegisterServer()
{
    // The module's path is found from the address of one of its own functions, so registration
    // points at this library wherever it lies.
    return RegisterInprocServer(Registration(), ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}
extern "C" HRESULT DllUnregisterServer() { return UnregisterInprocServer(Registration()); }
