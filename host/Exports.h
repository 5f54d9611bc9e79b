// The library's exported entry points. A host resolves them by these names
// (dlsym, GetProcAddress); the typedefs give their types.
#pragma once

#include <cstdint>

#include "CapabilityQuery.h"
#include "CaptureDriver.h"

#if defined(_WIN32)
// neworistra.dll names its exports in its module definition file.
#define NEWORISTRA_EXPORT
#elif defined(__GNUC__)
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

// Capability query (one at a time in the process): register the callback
// (ntsc above 0 means NTSC), start a query of one camera, stop its reading,
// and tear it down (waits for the worker). Results as documented per call.
//   InitCapabilityQuery: 1, or 0 when a callback is registered already
//   StartCapabilityQuery: 1 when the worker runs, otherwise 0
//   UninitCapabilityQuery, TerminateCapabilityQuery: always 1
NEWORISTRA_EXPORT int InitCapabilityQuery(korvel::ipcapture::IIPCapabilityQueryCallback* callback,
                                          uint8_t ntsc);
NEWORISTRA_EXPORT int StartCapabilityQuery(
    const char* address, uint16_t port, const char* userName, const char* password,
    korvel::ipcapture::IIPCapabilityDescription* description);
NEWORISTRA_EXPORT int UninitCapabilityQuery();
NEWORISTRA_EXPORT int TerminateCapabilityQuery();

}  // extern "C"

using CreateIPCaptureFunction = korvel::ipcapture::IIPCaptureDriverEx3* (*)();
using DeleteIPCaptureFunction = void (*)(korvel::ipcapture::IIPCaptureDriverEx3*);
using InitCapabilityQueryFunction = int (*)(korvel::ipcapture::IIPCapabilityQueryCallback*,
                                            uint8_t);
using StartCapabilityQueryFunction = int (*)(const char*, uint16_t, const char*, const char*,
                                             korvel::ipcapture::IIPCapabilityDescription*);
using UninitCapabilityQueryFunction = int (*)();
using TerminateCapabilityQueryFunction = int (*)();
