// The library's exported entry points. No exception leaves them.
#include "host/Exports.h"

#include <new>

#include "driver/OristraDriver.h"

namespace {

korvel::ipcapture::IIPCaptureDriverEx3* CreateDriver() {
  // The host owns the object through the returned pointer and gives it back
  // to DeleteIPCapture: the one place where the ABI needs a raw new.
  return new (std::nothrow) korvel::COristraDriver();
}

void DeleteDriver(korvel::ipcapture::IIPCaptureDriverEx3* driver) {
  delete driver;  // through the virtual destructor; null is ignored
}

}  // namespace

extern "C" {

korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCapture() { return CreateDriver(); }
korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx() { return CreateDriver(); }
korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx2() { return CreateDriver(); }
korvel::ipcapture::IIPCaptureDriverEx3* CreateIPCaptureEx3() { return CreateDriver(); }

void DeleteIPCapture(korvel::ipcapture::IIPCaptureDriverEx3* driver) { DeleteDriver(driver); }
void DeleteIPCaptureEx(korvel::ipcapture::IIPCaptureDriverEx3* driver) { DeleteDriver(driver); }
void DeleteIPCaptureEx2(korvel::ipcapture::IIPCaptureDriverEx3* driver) { DeleteDriver(driver); }
void DeleteIPCaptureEx3(korvel::ipcapture::IIPCaptureDriverEx3* driver) { DeleteDriver(driver); }

}  // extern "C"
