// Entry points of the PDF document module.
#include "platform/com/ComModule.h"
#include "platform/com/ComRuntime.h"
#include "platform/pdf/PDFDocument.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return GetClassObjectFor<CPDFDocument>(CLSID_PDFDocument, clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ComModule::CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // The module finds its own path from the address of one of its functions. An empty path means
    // it could not be found, and then nothing is registered.
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty())
        return E_UNEXPECTED;
    return RegisterInprocServer(PDFDocumentRegistration(), path);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    // Unregistering needs only the registration, not the module's path.
    return UnregisterInprocServer(PDFDocumentRegistration());
}
