// Entry points of the image add-on module.
#include "imgaddon/QuorvexImgAddonModule.h"
#include "platform/picture/DecoderPool.h"

namespace {

CQuorvexImgAddonModule theModule;

// Pictures are read in the decoder process installed beside the module. A
// foreign program that loads the module without one is not left without
// pictures: they are then read in its own process, as the module alone can.
[[maybe_unused]] const bool decodedHereWithoutDecoder = (decoder::DecodeHereWithoutDecoder(), true);

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return theModule.GetClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return theModule.CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return theModule.RegisterServer(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return theModule.UnregisterServer(); }
