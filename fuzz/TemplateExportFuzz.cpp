// libFuzzer entry: a received template file, imported and used for a
// portfolio's pages and PDF.
#include <string>

#include "fuzz/FuzzEnvironment.h"
#include "fuzz/TemplateExportHarness.h"
#include "platform/picture/DecoderPool.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/pdf/PDFDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Pictures are decoded here, not in decoder processes, so that the
    // fuzzer sees what the decoders do.
    decoder::DecodeHere();
    FuzzEnvironment::Instance();
    // The PDF document component is linked in and offered from this
    // process, under its name in the private registry: no module is loaded.
    auto* factory = new TClassFactory<CPDFDocument>();
    DWORD cookie = 0;
    if (FAILED(RegisterInprocServer(PDFDocumentRegistration(), "/proc/self/exe")) ||
        FAILED(CoRegisterClassObject(CLSID_PDFDocument, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        std::abort();
    factory->Release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzEnvironment::Instance().File("");
    RunTemplateExportHarness(data, size, folder);
    return 0;
}
