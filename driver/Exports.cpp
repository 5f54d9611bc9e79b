// The library's exported entry points. No exception leaves them.
#include "host/Exports.h"

#include <new>

#include "driver/CapabilityQuery.h"
#include "driver/OristraDriver.h"

namespace {

korvel::ipcapture::IIPCaptureDriverEx3* CreateDriver() noexcept {
  // The host owns the object through the returned pointer and gives it back
  // to DeleteIPCapture: the one place where the ABI needs a raw new. The
  // constructor itself may fail (its lock cannot be made without memory):
  // the host gets no driver then, never an exception.
  try {
    return new korvel::COristraDriver();
  } catch (...) {
    return nullptr;
  }
}

void DeleteDriver(korvel::ipcapture::IIPCaptureDriverEx3* driver) {
  korvel::ipcapture::DeleteInterfaceObject(driver);  // through slot 0; null is ignored
}

// Runs one capability-query call; an exception becomes the result 0.
template <typename Call>
int GuardedQueryCall(Call call) noexcept {
  try {
    return call(korvel::CCapabilityQuery::Instance());
  } catch (...) {
    return 0;
  }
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

int InitCapabilityQuery(korvel::ipcapture::IIPCapabilityQueryCallback* callback, uint8_t ntsc) {
  return GuardedQueryCall(
      [&](korvel::CCapabilityQuery& query) { return query.Init(callback, ntsc); });
}

int StartCapabilityQuery(const char* address, uint16_t port, const char* userName,
                         const char* password,
                         korvel::ipcapture::IIPCapabilityDescription* description) {
  return GuardedQueryCall([&](korvel::CCapabilityQuery& query) {
    return query.Start(address, port, userName, password, description);
  });
}

int UninitCapabilityQuery() {
  return GuardedQueryCall([](korvel::CCapabilityQuery& query) { return query.Uninit(); });
}

int TerminateCapabilityQuery() {
  return GuardedQueryCall([](korvel::CCapabilityQuery& query) { return query.Terminate(); });
}

}  // extern "C"
