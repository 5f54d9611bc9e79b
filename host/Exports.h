// The library's exported entry points. A host resolves them with dlsym by
// these names; the typedefs give their types.
#pragma once

#include <cstdint>

#include "CapabilityQuery.h"
#include "CaptureDriver.h"

#if defined(__GNUC__)
#define NEWORISTRA_EXPORT __attribute__((visibility("default")))
#else
#define NEWORISTRA_EXPORT
#endif

extern "C" {

// Creation: a new driver object (the four names are one entry point).
NEWORISTRA_EXPORT korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCapture();
NEWORISTRA_EXPORT korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx();
NEWORISTRA_EXPORT korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx2();
NEWORISTRA_EXPORT korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx3();

// Deletion: null is ignored (the four names are one entry point).
NEWORISTRA_EXPORT void DeleteIPCapture(korvel::ipcapture::IIPCaptureDriverEx3* driver);
NEWORISTRA_EXPORT void DeleteIPCaptureEx(korvel::ipcapture::IIPCaptureDriverEx3* driver);
NEWORISTRA_EXPORT void DeleteIPCaptureEx2(korvel::ipcapture::IIPCaptureDriverEx3* driver);
NEWORISTRA_EXPORT void DeleteIPCaptureEx3(korvel::ipcapture::IIPCaptureDriverEx3* driver);

}  // extern "C"

using CreateIPCaptureFunction = korvel::ipcapture::IIPCaptureDriverEx3* (*)();
using DeleteIPCaptureFunction = void (*)(korvel::ipcapture::IIPCaptureDriverEx3*);
